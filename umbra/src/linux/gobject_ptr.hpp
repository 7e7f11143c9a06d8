#pragma once
// Owners for GLib and GObject resources: each reference and allocation has one owner.
#include <glib-object.h>
#include <glib.h>

#include <utility>

namespace umbra::gtk {

// Owns one reference to a GLib or WebKit value that is released with its own function
// (an object, bytes, a main loop, a source, a feature list, a user script).
template <class T, void (*Release)(T*)>
class GRefPtr {
 public:
  GRefPtr() = default;
  // Takes over a reference the caller already holds.
  explicit GRefPtr(T* value) : value_(value) {}
  GRefPtr(GRefPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  GRefPtr& operator=(GRefPtr&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  GRefPtr(const GRefPtr&) = delete;
  GRefPtr& operator=(const GRefPtr&) = delete;
  ~GRefPtr() { reset(); }

  void reset() {
    if (value_) Release(std::exchange(value_, nullptr));
  }
  T* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  T* value_ = nullptr;
};

template <class T>
void release_object(T* object) {
  g_object_unref(object);
}

// Owns one reference to a GObject.
template <class T>
class GObjectPtr : public GRefPtr<T, release_object<T>> {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller already holds (a "transfer full" result).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own; a floating reference is sunk.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

 private:
  explicit GObjectPtr(T* object) : GRefPtr<T, release_object<T>>(object) {}
};

// Owns a g_malloc'ed string.
class GCharPtr {
 public:
  explicit GCharPtr(gchar* text = nullptr) : text_(text) {}
  GCharPtr(GCharPtr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  GCharPtr& operator=(GCharPtr&&) = delete;
  GCharPtr(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(text_); }
  const gchar* get() const { return text_; }

 private:
  gchar* text_;
};

// Owns a GError filled by a GLib call, or made by the caller.
class GErrorPtr {
 public:
  GErrorPtr() = default;
  explicit GErrorPtr(GError* error) : error_(error) {}
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ && error_->message ? error_->message : "unknown error"; }

 private:
  GError* error_ = nullptr;
};

using GBytesPtr = GRefPtr<GBytes, g_bytes_unref>;
using GMainLoopPtr = GRefPtr<GMainLoop, g_main_loop_unref>;
using GSourcePtr = GRefPtr<GSource, g_source_unref>;

}  // namespace umbra::gtk
