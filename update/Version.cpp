/*
 * Cuts both version strings into runs of digits and runs of other characters, with separators
 * dropped, and compares the two lists pair by pair. The first pair that differs decides. If one
 * list ends first, the kind of the next run in the longer one decides instead.
 */
#include "update/Version.h"

#include <vector>

namespace tolvane::update {

namespace {

struct Run {
    bool digits;
    QString text;
};

bool isSeparator(QChar c) {
    return c == u'.' || c == u'-' || c == u'_' || c == u'+' || c == u' ';
}

std::vector<Run> runs(const QString& version) {
    std::vector<Run> out;
    qsizetype i = 0;
    while (i < version.size()) {
        const QChar c = version[i];
        if (isSeparator(c)) {
            ++i;
            continue;
        }
        // Digits outside ASCII count as letters, so a digit run holds just 0 to 9 and can be
        // ordered by length and text.
        const bool digits = c.isDigit() && c.unicode() < 128;
        qsizetype j = i;
        while (j < version.size() && !isSeparator(version[j]) &&
               (version[j].isDigit() && version[j].unicode() < 128) == digits)
            ++j;
        out.push_back({digits, version.mid(i, j - i)});
        i = j;
    }
    return out;
}

// Works on text, so a long build number cannot overflow. With leading zeros gone, more digits mean
// a larger number: "010" becomes "10", which is longer than "9" and so greater.
int compareNumbers(QString a, QString b) {
    while (a.size() > 1 && a.startsWith(u'0')) a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(u'0')) b.remove(0, 1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
    const auto left = runs(a);
    const auto right = runs(b);
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const Run& x = left[i];
        const Run& y = right[i];
        if (x.digits != y.digits) return x.digits ? 1 : -1;  // "1.0.1" after "1.0a"
        const int order = x.digits ? compareNumbers(x.text, y.text) : sign(x.text.compare(y.text));
        if (order != 0) return sign(order);
    }
    // "1.0" and "1-0" give the same runs and are equal, while "1.0.0" has a further digit run and
    // is newer than "1.0".
    if (left.size() == right.size()) return 0;
    // The longer one is newer unless it goes on with letters: then it is a pre-release.
    if (left.size() > right.size()) return left[common].digits ? 1 : -1;
    return right[common].digits ? -1 : 1;
}

}  // namespace tolvane::update
