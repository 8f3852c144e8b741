#pragma once

#include "updatebanner/BadgeSurface.h"

namespace testsupport {

// A launcher badge that only remembers its label.
class FakeBadge : public updatebanner::BadgeSurface {
public:
    std::optional<QString> shown;
    std::optional<QString> label() const override { return shown; }
    void setLabel(const QString& label) override { shown = label; }
    void clear() override { shown.reset(); }
};

}  // namespace testsupport
