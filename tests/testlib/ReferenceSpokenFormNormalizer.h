#pragma once
// The spoken-form normaliser as it was before it learned to look only near its trigger words:
// every rewrite scanned over the whole text. Kept as the reference the faster one must agree with.

#include <QString>

namespace murvane::test::ReferenceSpokenFormNormalizer {

QString normalize(const QString &text);

} // namespace murvane::test::ReferenceSpokenFormNormalizer
