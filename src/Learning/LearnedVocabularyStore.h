#pragma once
// A list of vocabulary terms kept in a JSON array of strings, newest first: the learned vocabulary
// ("learned-vocabulary.json") and the words the user adds by hand ("manual-hints.json"). Terms are
// the same when their lower-case forms are; a term keeps the case it first came in with.
// Main thread only (its changes go under the file's lock, for the last try off the main thread).

#include "Support/StoreFile.h"

#include <QString>
#include <QStringList>

namespace murvane {

class LearnedVocabularyStore final {
public:
    static constexpr int defaultMaxTerms = 200;
    // A file larger than this is not read (and never replaced).
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // Loads the file exactly as it is: no trimming, no removal of repeats, no cut to the cap. An
    // entry that is not a string is left out; a file that is not an array reads empty. Either way
    // the file is copied to "<name>.corrupt" and stays untouched until the first change replaces
    // it. A file that cannot be read (not a regular
    // file, too large, no permission) also reads empty and is never replaced.
    explicit LearnedVocabularyStore(QString filePath, int maxTerms = defaultMaxTerms);

    const QStringList &terms() const { return m_terms; }
    // The last failed load or write of the file, naming it; empty once a write succeeds. A failed
    // write keeps the change in memory for the next one, or the quit.
    const QString &fileError() const { return m_file.error(); }

    // Puts the terms not yet in the list (nor earlier in the same call, nor empty) in front, the
    // last given first, as given, and cuts the list to the cap. Writes only when one was added.
    void merge(const QStringList &terms);
    // Every term equal to it ignoring case; the file is rewritten even when nothing matched.
    void remove(const QString &term);
    // Sets the list as given and writes it.
    void replaceTerms(const QStringList &terms);

    // The start-up clean-up of the learned list: drops every term without a letter and every
    // common word, and writes only when something was dropped. Returns whether it did.
    bool dropLetterlessAndCommonTerms();

private:
    QByteArray encoded() const;
    void persist();

    StoreFile m_file;
    const int m_maxTerms;
    QStringList m_terms;
};

} // namespace murvane
