/*
 * Uses a weak pointer to watch for finalisation. It checks that copies, moves and borrowed
 * references of GRef each hold exactly one reference. It also checks that a bridge Reply dropped
 * unanswered lets go of the script context it was given.
 */
#include "bridge_channel.h"
#include "gref.h"
#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

#include <utility>

using namespace webshell;
using namespace webshell::gtk;

namespace {

// Clears `*watch` when `object` is finalised.
void watch_finalisation(gpointer object, gpointer* watch)
{
    *watch = object;
    // GObject sets `*watch` back to null when the object is finalised, so a non-null watch means
    // the object is still alive.
    g_object_add_weak_pointer(G_OBJECT(object), watch);
}

}

TEST(GRef, EachHolderOwnsOneReferenceAndTheLastReleasesTheObject)
{
    gpointer watch = nullptr;
    auto* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    watch_finalisation(object, &watch);
    {
        auto first = GRef<GObject>::adopt(object);
        auto copy = first;
        auto moved = std::move(copy);
        EXPECT_FALSE(copy) << "a move leaves nothing behind";
        first.reset();
        EXPECT_NE(watch, nullptr) << "the moved-to copy still holds it";
        auto borrowed = GRef<GObject>::ref(moved.get());
        // Assigning an empty GRef releases the reference `moved` held, leaving `borrowed` as the
        // only holder.
        moved = GRef<GObject>();
        EXPECT_NE(watch, nullptr) << "the borrowed reference still holds it";
    }
    // Every holder has left scope, so the last reference is gone and the object has been
    // finalised.
    EXPECT_EQ(watch, nullptr);
}

TEST(BridgeReply, ADroppedReplyReleasesTheScriptContextItHeld)
{
    AppBuilder builder;
    auto app = sim::SimApp::build(std::move(builder));
    gpointer watch = nullptr;
    JSCContext* context = jsc_context_new();
    watch_finalisation(context, &watch);
    {
        // The reply takes over the context's only reference.
        Reply reply = make_bridge_reply(*app, GRef<JSCContext>::adopt(context), {});
        // Both the reply and its copy keep the context alive until both are destroyed without
        // being called.
        Reply copy = reply;
        EXPECT_NE(watch, nullptr);
    }
    EXPECT_EQ(watch, nullptr) << "no command answered, and nothing is left holding the page's context";
}
