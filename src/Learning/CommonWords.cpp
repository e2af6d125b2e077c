/*
 * Turns a fixed list of lower-case English words, once, into a set of QStrings shared for
 * membership checks.
 */
#include "Learning/CommonWords.h"

#include <iterator>

namespace murvane::CommonWords {

namespace {

// Every entry is lower case and ASCII, so callers must lower-case a word before looking it up.
constexpr const char *words[] = {
    "the", "a", "an", "and", "or", "but", "if", "then", "else", "when", "while", "for", "to", "of", "in",
    "on", "at", "by", "with", "from", "as", "is", "are", "was", "were", "be", "been", "being", "am", "do",
    "does", "did", "done", "have", "has", "had", "i", "you", "he", "she", "it", "we", "they", "me", "him",
    "her", "us", "them", "my", "your", "his", "its", "our", "their", "this", "that", "these", "those",
    "there", "here", "what", "which", "who", "whom", "whose", "why", "how", "not", "no", "yes", "can",
    "could", "should", "would", "will", "shall", "may", "might", "must", "get", "got", "go", "going",
    "went", "make", "made", "so", "just", "like", "love", "great", "now", "today", "again", "once",
    "really", "very", "much", "many", "some", "any", "all", "one", "two", "three", "up", "down", "out",
    "over", "about", "into", "than", "too", "also", "new", "using", "use", "used", "want", "need", "know",
    "think", "see", "saw", "say", "said", "tell", "told", "let", "run", "ran", "ship", "plain", "text",
    "cat", "dog", "bird", "sat", "flew", "good", "bad", "day", "time", "thing", "things", "way", "work",
    "rocks", "because", "first", "second", "third", "next", "last", "store", "app", "apps",
    "let's", // the ASCII apostrophe only: "let’s" is not common
    "okay", "ok", "sure", "well", "actually", "basically", "stuff", "mean", "back", "maybe",
};

} // namespace

const QSet<QString> &set()
{
    // A function-local static is initialised once, also when threads race to it.
    static const QSet<QString> common = [] {
        QSet<QString> result;
        // Reserving the array's size up front avoids rehashing while the words are inserted.
        result.reserve(qsizetype(std::size(words)));
        for (const char *word : words)
            result.insert(QString::fromLatin1(word));
        return result;
    }();
    return common;
}

} // namespace murvane::CommonWords
