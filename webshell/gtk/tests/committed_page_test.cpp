/*
 * Checks that CommittedPage judges a document by the URL it last committed, not by whatever URL
 * the webview currently reports. Each case feeds a fresh page a sequence of load events and URL
 * changes and checks url() after every step. A URL only replaces the committed one on a Committed
 * event, or through a URL change that arrives after a load has finished. Starts, redirects,
 * mid-load URL changes and loads that finish without committing all leave the old document's URL
 * in place.
 */
#include "committed_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using webshell::gtk::CommittedPage;
using Event = CommittedPage::LoadEvent;

namespace {

// A page of the application's own asset scheme, which counts as local.
constexpr const char* kLocal = "vellmoor://localhost/splash.html";
// Any other origin counts as remote.
constexpr const char* kRemote = "http://127.0.0.1:8765/";

// One thing the webview reports: a load event, or (no event) a change of
// its URL, with the URL it reports at that moment.
struct Step {
    std::optional<Event> event;
    std::string reported;
    // Empty until the first Committed event.
    std::string committed; // what the page is judged by afterwards
};

}

TEST(CommittedPage, TheDocumentIsJudgedByTheUrlItCommitted)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Every case after the first opens with a committed remote page, so a step that leaves the old
    // URL in place is visibly different from one that takes the reported URL.
    const Case cases[] = {
        { "nothing committed yet", { { Event::Started, kLocal, "" }, { std::nullopt, kLocal, "" } } },
        { "the first load commits", { { Event::Started, kLocal, "" }, { Event::Committed, kLocal, kLocal }, { Event::Finished, kLocal, kLocal } } },
        { "a remote page leaving for the local scheme stays remote until the commit",
            {
                { Event::Committed, kRemote, kRemote },
                { Event::Started, kLocal, kRemote },
                { std::nullopt, kLocal, kRemote },
                { Event::Committed, kLocal, kLocal },
            } },
        { "a redirect to the local scheme changes nothing before the commit",
            {
                { Event::Committed, kRemote, kRemote },
                { Event::Started, "http://127.0.0.1:8765/away", kRemote },
                { Event::Redirected, kLocal, kRemote },
                { std::nullopt, kLocal, kRemote },
                { Event::Committed, kLocal, kLocal },
            } },
        { "a load that fails before its commit keeps the old document",
            {
                { Event::Committed, kRemote, kRemote },
                { Event::Started, kLocal, kRemote },
                { Event::Finished, kLocal, kRemote },
                { std::nullopt, kRemote, kRemote },
            } },
        { "a same-document change outside a load is followed",
            {
                { Event::Committed, kRemote, kRemote },
                { Event::Finished, kRemote, kRemote },
                { std::nullopt, "http://127.0.0.1:8765/vm/?name=alpha", "http://127.0.0.1:8765/vm/?name=alpha" },
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommittedPage page;
        int index = 0;
        for (const auto& step : c.steps) {
            // A step with an event goes to on_load_event; a step without one stands for a bare URL
            // change.
            if (step.event)
                page.on_load_event(*step.event, step.reported);
            else
                page.on_url_changed(step.reported);
            // The step index points to the failing step within the case named by SCOPED_TRACE.
            EXPECT_EQ(page.url(), step.committed) << "step " << index;
            ++index;
        }
    }
}
