#pragma once

#include <string>
#include <string_view>

namespace webshell::gtk {

// The URL of the document a webview has committed, followed through the
// webview's load events. From the start of a load to its commit the webview
// reports the URL being requested, while the document that runs (and posts
// bridge messages) is still the old one; outside a load the URL changes only
// within the same document (history.pushState, a fragment), which keeps its
// origin.
class CommittedPage {
public:
    enum class LoadEvent {
        Started,
        Redirected,
        Committed,
        // Also the end of a load that failed before its commit: the old
        // document stays.
        Finished,
    };

    // `reported` is the URL the webview reports as the event arrives.
    void on_load_event(LoadEvent event, std::string_view reported);
    void on_url_changed(std::string_view reported);

    // Empty before the first commit.
    const std::string& url() const { return m_url; }

private:
    std::string m_url;
    bool m_load_in_flight = false;
};

}
