#pragma once

// A command's err that does something once, as the copies' disagreement is
// said: after the first reading of the logs, before the second reading or
// the first page.

#include "CommandIo.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

class ActingErr final : public cli::Stream {
public:
    explicit ActingErr(std::function<void()> act) : act_(std::move(act)) {}
    bool write(std::string_view text) override {
        text_ += text;
        if (act_ && text.find("differ in") != std::string_view::npos) {
            std::exchange(act_, {})();
        }
        return true;
    }
    bool flush() override { return true; }
    std::string failure() const override { return {}; }
    std::string text_;

private:
    std::function<void()> act_;
};
