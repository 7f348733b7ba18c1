// Owning handles for GLib-side objects: a reference held by a `GObjectPtr` is dropped when the
// handle goes away. `adopt` takes a reference the caller already owns (a "transfer full"
// result); `retain` takes a new one (for "transfer none" results that must outlive the call).
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace quillmarsh::shell {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <typename T>
[[nodiscard]] GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

template <typename T>
[[nodiscard]] GObjectPtr<T> retain(T* object) {
    if (object != nullptr) {
        g_object_ref(object);
    }
    return GObjectPtr<T>(object);
}

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
    void operator()(GError* error) const noexcept {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept {
        if (bytes != nullptr) {
            g_bytes_unref(bytes);
        }
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

} // namespace quillmarsh::shell
