/*
 * Reads string values below HKEY_LOCAL_MACHINE through the Win32 registry calls. ReadString widens
 * the UTF-8 names and turns the view into an access flag; ReadFromView opens the key, reads the
 * value and trims its terminator, with a RegistryKey closing the handle on every way out. No
 * prefix folder is needed here, so Default leaves it empty and LocalPath passes a path through as
 * it is.
 */
#include "MachineRegistry.h"
#include "WideText.h"

#include <algorithm>
#include <vector>
#include <windows.h>

namespace platform {
namespace {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::optional<std::u16string> ReadFromView(const std::wstring& keyPath,
                                           const std::wstring& valueName, REGSAM view) {
    RegistryKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE | view,
                        key.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The value may change between asking its size and reading it: ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
            return std::nullopt;
        }
        // The spare wide character keeps the buffer from being empty when the value holds zero
        // bytes: given a null buffer, the call would report only the size.
        std::vector<BYTE> data(size + sizeof(wchar_t));
        DWORD got = size;
        const LSTATUS status =
            ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, data.data(), &got);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The size is in bytes and the division rounds down: "AB" stored with its zero is 6 bytes,
        // so 3 units, cut to 2 below.
        std::u16string text(got / sizeof(char16_t), u'\0');
        std::copy_n(data.data(), text.size() * sizeof(char16_t),
                    reinterpret_cast<BYTE*>(text.data()));
        // The zero that ends a string is no part of it (a multi-string ends in two).
        if (!text.empty() && text.back() == u'\0') {
            text.pop_back();
        }
        // "A", "B" is stored as A 0 B 0 0: the first cut took the list's end, this one takes B's,
        // leaving A 0 B.
        if (type == REG_MULTI_SZ && !text.empty() && text.back() == u'\0') {
            text.pop_back();
        }
        return text;
    }
    // The value outgrew the buffer three times running: answered like an absent one.
    return std::nullopt;
}

} // namespace

MachineRegistry MachineRegistry::Default() {
    return MachineRegistry(std::string());
}

std::optional<std::u16string>
MachineRegistry::ReadString(std::string_view keyPath, std::string_view valueName, View view) const {
    return ReadFromView(Widen(keyPath), Widen(valueName),
                        view == View::Bit32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

std::optional<std::string> MachineRegistry::LocalPath(std::string_view windowsPath) const {
    if (windowsPath.empty()) {
        return std::nullopt;
    }
    return std::string(windowsPath);
}

} // namespace platform
