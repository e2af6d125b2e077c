/*
 * Turns the built-in catalog text into DictationLanguage entries once and keeps the two providers'
 * accepted code sets as lazily built statics. For each provider it picks which set applies.
 */
#include "Transcription/Languages.h"

namespace murvane::Languages {

namespace {

// code:Name items joined by commas, in the model family's language order.
constexpr const char *catalogText =
    "en:English,zh:Chinese,de:German,es:Spanish,ru:Russian,ko:Korean,fr:French,ja:Japanese,"
    "pt:Portuguese,tr:Turkish,pl:Polish,ca:Catalan,nl:Dutch,ar:Arabic,sv:Swedish,it:Italian,"
    "id:Indonesian,hi:Hindi,fi:Finnish,vi:Vietnamese,he:Hebrew,uk:Ukrainian,el:Greek,ms:Malay,"
    "cs:Czech,ro:Romanian,da:Danish,hu:Hungarian,ta:Tamil,no:Norwegian,th:Thai,ur:Urdu,"
    "hr:Croatian,bg:Bulgarian,lt:Lithuanian,la:Latin,mi:Maori,ml:Malayalam,cy:Welsh,sk:Slovak,"
    "te:Telugu,fa:Persian,lv:Latvian,bn:Bengali,sr:Serbian,az:Azerbaijani,sl:Slovenian,"
    "kn:Kannada,et:Estonian,mk:Macedonian,br:Breton,eu:Basque,is:Icelandic,hy:Armenian,"
    "ne:Nepali,mn:Mongolian,bs:Bosnian,kk:Kazakh,sq:Albanian,sw:Swahili,gl:Galician,mr:Marathi,"
    "pa:Punjabi,si:Sinhala,km:Khmer,sn:Shona,yo:Yoruba,so:Somali,af:Afrikaans,oc:Occitan,"
    "ka:Georgian,be:Belarusian,tg:Tajik,sd:Sindhi,gu:Gujarati,am:Amharic,yi:Yiddish,lo:Lao,"
    "uz:Uzbek,fo:Faroese,ht:Haitian Creole,ps:Pashto,tk:Turkmen,nn:Nynorsk,mt:Maltese,"
    "sa:Sanskrit,lb:Luxembourgish,my:Myanmar,bo:Tibetan,tl:Tagalog,mg:Malagasy,as:Assamese,"
    "tt:Tatar,haw:Hawaiian,ln:Lingala,ha:Hausa,ba:Bashkir,jw:Javanese,su:Sundanese,yue:Cantonese";

// Latin-1 suffices here because every code passed is plain ASCII letters.
QSet<QString> codeSet(std::initializer_list<const char *> codes)
{
    QSet<QString> set;
    for (const char *code : codes)
        set.insert(QString::fromLatin1(code));
    return set;
}

} // namespace

const QList<DictationLanguage> &all()
{
    // The catalog is parsed on the first all() call only; later calls return the same list.
    static const QList<DictationLanguage> catalog = [] {
        QList<DictationLanguage> list;
        // SkipEmptyParts drops empty items, such as the one a trailing comma would leave.
        const QStringList items = QString::fromUtf8(catalogText).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &item : items) {
            // Items are split on the first colon only, so a name may itself contain a colon. An
            // item without a colon is skipped.
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            list.append({item.left(colon), item.mid(colon + 1)});
        }
        return list;
    }();
    return catalog;
}

// The set is built on first use, and the same set is returned every time.
const QSet<QString> &deepgramCodes()
{
    static const QSet<QString> codes = codeSet({
        "en", "es", "fr", "de", "it", "pt", "nl", "ja", "ko", "zh", "ru", "hi", "id",
        "tr", "sv", "da", "no", "pl", "uk", "cs", "sk", "ro", "bg", "ca", "el", "fi",
        "et", "lv", "lt", "ms", "th", "vi", "ta", "hu", "hr", "sr", "sl", "mk", "he",
    });
    return codes;
}

// Like deepgramCodes(), this set is built once, on the first call.
const QSet<QString> &grokCodes()
{
    static const QSet<QString> codes = codeSet({
        "ar", "cs", "da", "nl", "en", "tl", "fr", "de", "hi", "id", "it", "ja", "ko",
        "mk", "ms", "fa", "pl", "pt", "ro", "ru", "es", "sv", "th", "tr", "vi",
    });
    return codes;
}

QSet<QString> supportedCodes(STTProvider provider)
{
    switch (provider) {
    case STTProvider::grok:
        // The function returns the shared set by value, so callers may change their copy freely.
        return grokCodes();
    case STTProvider::deepgram:
        return deepgramCodes();
    case STTProvider::whisperLocal:
    case STTProvider::officeServer:
    case STTProvider::groqTurbo:
    case STTProvider::groqLargeV3:
    case STTProvider::qorCloud:
        // These providers, and any value not listed, fall through to the whole catalog.
        break;
    }
    QSet<QString> codes;
    // The set is rebuilt from all() on every call, so it always matches the catalog's codes.
    for (const DictationLanguage &language : all())
        codes.insert(language.code);
    return codes;
}

} // namespace murvane::Languages
