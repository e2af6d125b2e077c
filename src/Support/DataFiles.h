#pragma once
// The user's data files, named once: the composition root builds each store over its file and
// hands the rule files to the rule watch.

#include <QString>

namespace murvane {

struct DataFiles {
    QString corrections;       // replacements: phrase → text
    QString snippets;          // shortcuts: phrase → text
    QString history;
    QString learnedVocabulary;
    QString manualHints;
    QString correctionEvents;

    // The files in `folder` (the data folder in the app).
    static DataFiles in(const QString &folder);
};

} // namespace murvane
