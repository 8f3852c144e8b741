#pragma once

#include <QString>
#include <QStringList>

// The words of names and tags, and the plain order they are listed in.
namespace tolvane {

// The words of a name, split at U+0020 only, empty pieces dropped.
QStringList nameWords(const QString& name);

// Every word's first character upper-cased and the rest lower-cased, words being separated by white
// space (line breaks included): "swiss german" → "Swiss German", "lo-fi" → "Lo-fi".
QString capitalizeWords(const QString& text);

// Plain string order: the canonical (NFC) forms compared by Unicode scalar value. Not the
// locale's order; upper-case letters sort before lower-case ones.
bool plainLess(const QString& a, const QString& b);

}  // namespace tolvane
