// The little of COM that the WebView2 shell needs: an owning interface
// pointer, a text the callee allocated, and handler objects around lambdas.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "core/utf16.hpp"

namespace kestrune::com {

// Owns one reference to a COM interface.
template <class Interface>
class Ptr {
public:
    Ptr() = default;
    // Takes over a reference that the caller already holds.
    static Ptr adopt(Interface* pointer) {
        Ptr owned;
        owned.pointer_ = pointer;
        return owned;
    }
    // Takes a reference of its own to a pointer that the caller lends.
    static Ptr share(Interface* pointer) {
        if (pointer != nullptr) pointer->AddRef();
        return adopt(pointer);
    }
    ~Ptr() { reset(); }
    Ptr(Ptr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    Ptr(const Ptr& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    Ptr& operator=(const Ptr& other) { return *this = Ptr(other); }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface** out() {
        reset();
        return &pointer_;
    }
    explicit operator bool() const { return pointer_ != nullptr; }
    void reset() {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }

    // Another interface of the same object, or an empty pointer.
    template <class Other>
    Ptr<Other> query(const IID& iid) const {
        Ptr<Other> other;
        if (pointer_ != nullptr && FAILED(pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.out()))))
            other.reset();
        return other;
    }

private:
    Interface* pointer_ = nullptr;
};

// A text that a COM call allocated with CoTaskMemAlloc.
class TaskMemText {
public:
    TaskMemText() = default;
    ~TaskMemText() { ::CoTaskMemFree(text_); }
    TaskMemText(const TaskMemText&) = delete;
    TaskMemText& operator=(const TaskMemText&) = delete;

    LPWSTR* out() {
        ::CoTaskMemFree(std::exchange(text_, nullptr));
        return &text_;
    }
    bool empty() const { return text_ == nullptr || *text_ == L'\0'; }
    std::wstring_view units() const { return text_ == nullptr ? std::wstring_view() : std::wstring_view(text_); }
    // At most `max_units` of the text, as UTF-8 (half a surrogate pair becomes U+FFFD).
    std::string utf8(std::size_t max_units = std::wstring_view::npos) const {
        const std::wstring_view part = units().substr(0, max_units);
        return utf16_to_utf8_lossy(std::u16string(part.begin(), part.end()));
    }

private:
    LPWSTR text_ = nullptr;
};

inline std::wstring wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

// A handler object (completion or event) whose Invoke calls a function.
template <class Interface, const IID& Iid, class Method = decltype(&Interface::Invoke)>
class Handler;

template <class Interface, const IID& Iid, class... Args>
class Handler<Interface, Iid, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
public:
    explicit Handler(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, Iid) || IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // An exception must not unwind into the webview's frames.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return body_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(Args...)> body_;
};

template <class Interface, const IID& Iid, class Body>
Ptr<Interface> handler(Body body) {
    return Ptr<Interface>::adopt(new Handler<Interface, Iid>(std::move(body)));
}

}  // namespace kestrune::com
