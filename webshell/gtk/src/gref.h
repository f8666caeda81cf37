#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>

namespace webshell::gtk {

// How a reference-counted GLib type takes and drops a reference. GObjects
// share one pair; boxed types name their own.
template<typename T>
struct GRefTraits {
    static void ref(T* object) { g_object_ref(object); }
    static void unref(T* object) { g_object_unref(object); }
};

template<>
struct GRefTraits<WebKitScriptMessageReply> {
    static void ref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_ref(reply); }
    static void unref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_unref(reply); }
};

template<>
struct GRefTraits<WebKitUserScript> {
    static void ref(WebKitUserScript* script) { webkit_user_script_ref(script); }
    static void unref(WebKitUserScript* script) { webkit_user_script_unref(script); }
};

template<>
struct GRefTraits<GBytes> {
    static void ref(GBytes* bytes) { g_bytes_ref(bytes); }
    static void unref(GBytes* bytes) { g_bytes_unref(bytes); }
};

template<>
struct GRefTraits<GUri> {
    static void ref(GUri* uri) { g_uri_ref(uri); }
    static void unref(GUri* uri) { g_uri_unref(uri); }
};

// Owns one reference to a reference-counted GLib object: a copy takes
// another reference, destruction drops its own. Every GLib object the
// backend keeps, or creates and hands on, is held this way.
template<typename T>
class GRef {
public:
    GRef() = default;
    GRef(const GRef& other)
        : m_object(other.m_object)
    {
        if (m_object)
            GRefTraits<T>::ref(m_object);
    }
    GRef(GRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GRef& operator=(GRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GRef() { reset(); }

    // Takes over the reference the caller owns, such as a `*_new` result.
    // Widgets are left to their containers: a floating reference is not
    // sunk here.
    static GRef adopt(T* object)
    {
        GRef held;
        held.m_object = object;
        return held;
    }
    // Takes a reference of its own to an object someone else owns.
    static GRef ref(T* object)
    {
        if (object)
            GRefTraits<T>::ref(object);
        return adopt(object);
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset()
    {
        if (auto* object = std::exchange(m_object, nullptr))
            GRefTraits<T>::unref(object);
    }

private:
    T* m_object = nullptr;
};

// Memory GLib hands over to be released with g_free (strings, mostly).
struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
template<typename T>
using GOwned = std::unique_ptr<T, GFree>;

// A GLib error; `text` reads its message, or `fallback` when there is none.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

inline std::string error_text(const GErrorPtr& error, std::string fallback)
{
    return error && error->message ? std::string(error->message) : std::move(fallback);
}

}
