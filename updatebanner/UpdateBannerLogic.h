#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include "updatebanner/UpdateBannerTypes.h"

// The banner's stateless rules.
namespace updatebanner::UpdateBannerLogic {

inline constexpr double minimumWindowWidth = 360;
inline constexpr double minimumWindowHeight = 160;

// The bar's buttons in order: What's New when there are notes, Skip unless installing, then
// Later and Install.
std::vector<UpdateBannerAction> actions(UpdateBannerStage stage, bool hasNotes);

// The badge to set: `ours` unless something else already shows a non-empty, different label.
std::optional<QString> badgeLabel(const std::optional<QString>& current, const QString& ours);
bool shouldClearBadge(const std::optional<QString>& current, const QString& ours, bool owned);

UpdateBannerRoute route(bool userInitiated, bool critical, bool informationOnly, bool enabled,
                        bool hasWindow);

bool isEligible(const UpdateWindowCandidate& candidate);
// The id of the first eligible key window, else main window, else eligible window.
std::optional<int> pick(const std::vector<UpdateWindowCandidate>& candidates);
UpdateBannerPlacement placement(bool hasTitleBar);
// The origin that centres a window of `size` on `frame`, halves rounded away from zero.
QPointF centredOrigin(const QRectF& frame, const QSizeF& size);

// Release notes as plain lines: markup removed, list items bulleted, references decoded.
QString notesText(const std::optional<QString>& description, const std::optional<QString>& format);
QString decodeEntities(const QString& text);

}  // namespace updatebanner::UpdateBannerLogic
