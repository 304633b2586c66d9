#pragma once
#include "platform/workstation/Workstation.h"

namespace platform {

// Answers what a test puts in; an empty optional is a failed query.
class FakeWorkstation final : public Workstation {
public:
    bool isNtFamily() const override { return ntFamily; }
    std::optional<ComputerInfo> computer() const override { return computerInfo; }
    std::optional<UserInfo> user() const override { return userInfo; }

    bool ntFamily = true;
    std::optional<ComputerInfo> computerInfo;
    std::optional<UserInfo> userInfo;
};

} // namespace platform
