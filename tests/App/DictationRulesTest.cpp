// The rules a take is built from: the error texts, the error box, the dictation-key choices and
// the language, clean-up and key-term choices of a take's settings.

#include "App/CustomerError.h"
#include "App/CustomerTriggerKey.h"
#include "App/ErrorBox.h"
#include "App/ProviderReadiness.h"
#include "App/TakeSettings.h"
#include "Auth/SupabaseAuthError.h"
#include "Network/HttpFailure.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Providers/Cloud/QORCloudSegmentClient.h"
#include "Providers/Deepgram/DeepgramBatchClient.h"
#include "Providers/Groq/GroqBatchClient.h"
#include "Providers/OfficeServer/OfficeServerBatchClient.h"
#include "Providers/Whisper/WhisperEngineError.h"
#include "Providers/Whisper/WhisperLocalClient.h"
#include "Providers/Xai/GrokBatchClient.h"
#include "Support/JsonDecodingError.h"
#include "Transcription/LiveStreamError.h"
#include "Transcription/NullRealtimeClient.h"

#include <QTest>

#include <thread>

using namespace murvane;

namespace {

// Wraps any value as a TranscriptionError tagged "test", so each row can feed CustomerError a
// provider's own error type, including types it has no mapping for (the int 42 below).
template <typename E>
TranscriptionError wrap(E error)
{
    return TranscriptionError(std::move(error), QStringLiteral("test"));
}

// The customer texts several rows expect. Comparing against one shared string keeps a change to a
// text in one place.
const QString busy = QStringLiteral("Busy right now \u2014 try again in a moment.");
const QString generic = QStringLiteral("Couldn't transcribe that \u2014 try again.");
const QString signIn = QStringLiteral("Please sign in again.");
const QString offline = QStringLiteral("No internet connection.");

} // namespace

// Registers TranscriptionError with Qt's meta-type system, which QTest::addColumn and QFETCH need
// in order to store it in a data row.
Q_DECLARE_METATYPE(TranscriptionError)

class DictationRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an error with the exact text CustomerError::message gives it when called with
    // its default arguments.
    void errorTexts_data()
    {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<QString>("text");
        using Kind = QORCloudError::Kind;
        // A retry-after of 30 s does not change the text: the busy and rate-limited kinds all read
        // the same busy line.
        QTest::newRow("cloud busy, retry after 30") << wrap(QORCloudError::busy(30.0)) << busy;
        QTest::newRow("cloud busy") << wrap(QORCloudError::busy()) << busy;
        QTest::newRow("cloud rate limited") << wrap(QORCloudError::of(Kind::rateLimited)) << busy;
        // An unrecognised status such as 500 falls to the generic text, not the busy one.
        QTest::newRow("cloud 500") << wrap(QORCloudError::unknown(500)) << generic;
        QTest::newRow("cloud bad base URL") << wrap(QORCloudError::of(Kind::badBaseURL)) << generic;
        QTest::newRow("cloud missing token") << wrap(QORCloudError::of(Kind::missingToken)) << signIn;
        QTest::newRow("cloud unauthorized") << wrap(QORCloudError::of(Kind::unauthorized)) << signIn;
        QTest::newRow("cloud too long") << wrap(QORCloudError::of(Kind::audioTooLong))
                                        << QStringLiteral("That was too long \u2014 try a shorter take.");
        QTest::newRow("cloud invalid WAV") << wrap(QORCloudError::of(Kind::invalidWav)) << generic;
        QTest::newRow("cloud failed") << wrap(QORCloudError::of(Kind::transcriptionFailed)) << generic;
        QTest::newRow("cloud not configured") << wrap(QORCloudError::of(Kind::notConfigured)) << generic;
        QTest::newRow("cloud decode") << wrap(QORCloudError::of(Kind::decode)) << generic;
        // Every transport kind is the network; a protocol error of the network layer is not.
        QTest::newRow("no connection") << wrap(HttpFailure{HttpFailure::Kind::connection, {}}) << offline;
        // A server that took the request and never answered is not the network.
        QTest::newRow("timed out") << TranscriptionError::transport({HttpFailure::Kind::timedOut, {}})
                                   << QStringLiteral("Couldn't transcribe: the Murvane cloud did not answer in time. "
                                                     "Try again in a moment.");
        // Host lookup, cancellation, TLS and proxy failures all count as the network being away.
        // Only the "other" kind reads as generic.
        QTest::newRow("host not found") << wrap(HttpFailure{HttpFailure::Kind::hostNotFound, {}}) << offline;
        QTest::newRow("cancelled") << wrap(HttpFailure{HttpFailure::Kind::cancelled, {}}) << offline;
        QTest::newRow("TLS") << wrap(HttpFailure{HttpFailure::Kind::tls, {}}) << offline;
        QTest::newRow("proxy") << wrap(HttpFailure{HttpFailure::Kind::proxy, {}}) << offline;
        QTest::newRow("other HTTP failure") << wrap(HttpFailure{HttpFailure::Kind::other, {}}) << generic;
        // The other providers' own errors.
        QTest::newRow("xAI status") << wrap(GrokBatchClient::BatchError::httpStatus(401)) << generic;
        // With default arguments a missing Deepgram key reads as generic. The keyring-naming text
        // only appears when a provider is passed, as in aRefusedKeyNamesItsEntry.
        QTest::newRow("Deepgram key") << wrap(DeepgramBatchClient::BatchError::of(
            DeepgramBatchClient::BatchError::Kind::missingAPIKey)) << generic;
        QTest::newRow("Groq decode") << wrap(GroqBatchClient::BatchError::of(GroqBatchClient::BatchError::Kind::decode))
                                     << generic;
        QTest::newRow("office config") << wrap(OfficeServerBatchClient::BatchError::of(
            OfficeServerBatchClient::BatchError::Kind::missingConfig)) << generic;
        // A reply that is not JSON gives a JsonDecodingError, which is shown as the generic text.
        QTest::newRow("office reply") << wrap(JsonDecodingError{QStringLiteral("not JSON")}) << generic;
        // What the on-device provider lacks names the cause and the README's section, as its status
        // does; only a failed run of the engine is worth another try.
        const auto lacking = [](ProviderReadiness::Need need) {
            // The expected text is whatever ProviderReadiness::takeError gives for the same need.
            // This ties the take's error to the status wording instead of to a fixed string.
            ProviderReadiness readiness;
            readiness.need = need;
            readiness.provider = STTProvider::whisperLocal;
            return readiness.takeError();
        };
        using Need = ProviderReadiness::Need;
        // The client's model-not-downloaded error and the engine's modelMissing must read the same
        // as the onDeviceModel need.
        QTest::newRow("on-device model") << wrap(WhisperLocalClient::WhisperError::modelNotDownloaded)
                                         << lacking(Need::onDeviceModel);
        QTest::newRow("on-device engine, client") << wrap(WhisperLocalClient::WhisperError::engineMissing)
                                                  << lacking(Need::onDeviceEngine);
        QTest::newRow("on-device engine") << wrap(WhisperEngineError{WhisperEngineError::Kind::engineMissing, {}})
                                          << lacking(Need::onDeviceEngine);
        QTest::newRow("on-device model file") << wrap(WhisperEngineError{WhisperEngineError::Kind::modelMissing, {}})
                                              << lacking(Need::onDeviceModel);
        // Of the engine's kinds, only a failed run reads as a retryable generic failure.
        QTest::newRow("on-device run") << wrap(WhisperEngineError{WhisperEngineError::Kind::transcriptionFailed, {}})
                                       << generic;
        QTest::newRow("segment") << wrap(QORCloudSegmentClient::SegmentError::implausiblyShort) << generic;
        QTest::newRow("live stream") << wrap(LiveStreamError::of(LiveStreamError::Kind::connectTimeout)) << generic;
        QTest::newRow("no stream") << wrap(NullRealtimeClient::NullError::streamingUnsupported) << generic;
        // The fallback: a type with no mapping at all still gets the generic text rather than
        // nothing.
        QTest::newRow("a type nobody mapped") << wrap(42) << generic;
    }

    void errorTexts()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(QString, text);
        QCOMPARE(CustomerError::message(error), text);
    }

    // A build without an account service names what to do instead of a sign-in it cannot offer;
    // the cloud's other errors read as they do anywhere.
    // A provider that refuses its key is refused again on another try: the error names the keyring
    // entry to mend instead. A status a retry can mend stays the generic text.
    void aRefusedKeyNamesItsEntry_data()
    {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<QString>("text"); // a part of it
        // A 401 is a verdict on the key, so the message names the keyring account and service to
        // fix.
        QTest::newRow("Deepgram 401") << wrap(DeepgramBatchClient::BatchError::httpStatus(401)) << STTProvider::deepgram
                                      << "Deepgram refused the key in the keyring. Put a valid one in account "
                                         "deepgram-api-key of service com.orlwen.Murvane";
        // A 403 is no verdict on the key (Deepgram answers it for a valid key whose project lacks
        // the model): the provider's own reason is what helps.
        QTest::newRow("Groq 403") << wrap(GroqBatchClient::BatchError::httpStatus(403)) << STTProvider::groqTurbo
                                  << "Groq refused the request (HTTP 403) without saying why.";
        QTest::newRow("xAI 401") << wrap(GrokBatchClient::BatchError::httpStatus(401)) << STTProvider::grok
                                 << "xAI refused the key in the keyring";
        // A 500 says nothing about the key, so it stays generic even with the provider given.
        QTest::newRow("Deepgram 500") << wrap(DeepgramBatchClient::BatchError::httpStatus(500)) << STTProvider::deepgram
                                      << generic;
    }

    // The true argument is the flag that errorTextsWithoutAccountService passes as false. The
    // provider argument lets the text name that provider's keyring entry.
    void aRefusedKeyNamesItsEntry()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(STTProvider, provider);
        QFETCH(QString, text);
        const CustomerError::Explained explained = CustomerError::explain(error, true, provider);
        QVERIFY2(explained.message.contains(text), qPrintable(explained.message));
        // message() with the same arguments must return the long form of explain(), so the two
        // calls never drift apart.
        QCOMPARE(CustomerError::message(error, true, provider), explained.message);
        // Any non-generic text names something the user must change, so it must not invite a plain
        // retry.
        if (text != generic)
            QVERIFY(!explained.message.contains(QLatin1String("try again")));
        // A refused key's short form must point to the quoted "Provider API keys" section.
        if (text.contains(QLatin1String("refused the key"))) {
            QVERIFY2(explained.brief.contains(QStringLiteral("\u201CProvider API keys\u201D")), qPrintable(explained.brief));
        }
    }

    // With the flag false, missing and refused tokens get noAccountService() instead of a sign-in
    // request. Busy and offline are unaffected.
    void errorTextsWithoutAccountService_data()
    {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<QString>("text");
        using Kind = QORCloudError::Kind;
        QTest::newRow("missing token") << wrap(QORCloudError::of(Kind::missingToken)) << CustomerError::noAccountService();
        QTest::newRow("unauthorized") << wrap(QORCloudError::of(Kind::unauthorized)) << CustomerError::noAccountService();
        QTest::newRow("busy") << wrap(QORCloudError::busy()) << busy;
        QTest::newRow("offline") << wrap(HttpFailure{HttpFailure::Kind::connection, {}}) << offline;
    }

    void errorTextsWithoutAccountService()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(QString, text);
        QCOMPARE(CustomerError::message(error, false), text);
        // The replacement text has to tell the user where a key goes, so it must mention the
        // keyring.
        QVERIFY(CustomerError::noAccountService().contains(QLatin1String("keyring")));
    }

    void coordinatorTexts()
    {
        // The coordinator's texts: microphoneUnavailable prefixes "Microphone unavailable: " to
        // the reason it is given.
        QCOMPARE(CustomerError::genericFailure(), generic);
        QCOMPARE(CustomerError::microphoneUnavailable(QStringLiteral("No microphone available.")),
                 QStringLiteral("Microphone unavailable: No microphone available."));
        QCOMPARE(CustomerError::emptyTake(),
                 QStringLiteral("No sound was recorded. Check in your sound settings that the input device is not "
                                "muted and that the right microphone is selected."));
    }

    // The latest store wins; a take empties the box; stores from another thread are whole.
    void errorBox()
    {
        ErrorBox box;
        // An empty box takes as a falsy value.
        QVERIFY(!box.take());
        box.store(wrap(QORCloudError::busy()));
        // The second store replaces the first, so the 502 is what is taken, not the busy error.
        box.store(wrap(QORCloudError::unknown(502)));
        QVERIFY(box.hasError());
        const auto taken = box.take();
        QVERIFY(taken);
        // as<QORCloudError>() reaches the wrapped error, here to read its status.
        QCOMPARE(taken->as<QORCloudError>()->status, 502);
        QVERIFY(!box.take());
        QVERIFY(!box.hasError());

        // A store from the batch client's thread against takes on the main thread.
        std::thread writer([&box] {
            // The writer stores statuses 1 to 1000 in rising order.
            for (int i = 1; i <= 1000; ++i)
                box.store(wrap(QORCloudError::unknown(i)));
        });
        int last = 0;
        // Because each take empties the box and the stores rise, every status taken must be
        // greater than the last one. For example, taking 17 twice, or 12 after 17, would mean a
        // stale or repeated value.
        for (int i = 0; i < 1000; ++i) {
            if (const auto error = box.take()) {
                QVERIFY(error->as<QORCloudError>()->status > last);
                last = error->as<QORCloudError>()->status;
            }
        }
        // After the join, whatever is left must be 1000. If the loop already took 1000, the box is
        // empty and last is already 1000.
        writer.join();
        if (const auto error = box.take())
            last = error->as<QORCloudError>()->status;
        QCOMPARE(last, 1000);
    }

    void triggerKeyChoices()
    {
        // The order fn, right Option, left Option is part of what is checked, not only the set of
        // choices.
        QCOMPARE(CustomerTriggerKey::options(), (QList<TriggerKeyOption>{TriggerKeyOption::fn,
                                                                        TriggerKeyOption::rightOption,
                                                                        TriggerKeyOption::leftOption}));
    }

    // "auto" lets the stored mode decide the language and translation. An explicit language
    // overrides the stored mode: "en" with hiEn stored becomes en without translating, and a
    // language outside en/hi becomes sameLanguage.
    void languageOfATake_data()
    {
        QTest::addColumn<QString>("dictationLanguage");
        QTest::addColumn<LanguageMode>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<LanguageMode>("effective");
        // The "…En" modes translate. autoEn keeps language "auto", while hiEn sends "hi" with
        // translate on.
        QTest::newRow("auto, auto-en") << "auto" << LanguageMode::autoEn << "auto" << true << LanguageMode::autoEn;
        QTest::newRow("auto, en") << "auto" << LanguageMode::en << "en" << false << LanguageMode::en;
        QTest::newRow("auto, hi") << "auto" << LanguageMode::hi << "hi" << false << LanguageMode::hi;
        QTest::newRow("auto, hi-en") << "auto" << LanguageMode::hiEn << "hi" << true << LanguageMode::hiEn;
        QTest::newRow("auto, same") << "auto" << LanguageMode::sameLanguage << "auto" << false
                                    << LanguageMode::sameLanguage;
        QTest::newRow("en") << "en" << LanguageMode::hiEn << "en" << false << LanguageMode::en;
        QTest::newRow("hi") << "hi" << LanguageMode::autoEn << "hi" << false << LanguageMode::hi;
        QTest::newRow("fr") << "fr" << LanguageMode::hiEn << "fr" << false << LanguageMode::sameLanguage;
    }

    void languageOfATake()
    {
        QFETCH(QString, dictationLanguage);
        QFETCH(LanguageMode, stored);
        QFETCH(QString, language);
        QFETCH(bool, translate);
        QFETCH(LanguageMode, effective);
        TakeSettings take;
        take.dictationLanguage = dictationLanguage;
        take.languageMode = stored;
        // The braces hold a comma, so the expected value is wrapped in parentheses to stay one
        // QCOMPARE argument.
        QCOMPARE(take.languageSettings(), (STTLanguageSettings{language, translate}));
        QCOMPARE(take.effectiveMode(), effective);
    }

    // The cloud cleans on its server; the style follows the tone; 50 key terms in vocabulary order;
    // only two providers stream, and only with the realtime engine.
    void choicesOfATake()
    {
        // A default TakeSettings. Only the fields this test sets change from their defaults.
        TakeSettings take;
        take.cleanupLevel = CleanupLevel::medium;
        take.provider = STTProvider::qorCloud;
        // The cloud provider resolves clean-up to off whatever level is chosen. Groq keeps the
        // chosen medium.
        QCOMPARE(take.resolvedCleanupLevel(), CleanupLevel::off);
        take.provider = STTProvider::groqTurbo;
        QCOMPARE(take.resolvedCleanupLevel(), CleanupLevel::medium);

        // The default tone gives the simple style, and the code tone gives the technical one.
        QCOMPARE(take.style(), CleanerStyle::simple);
        take.tone = AppToneCategory::code;
        QCOMPARE(take.style(), CleanerStyle::technical);

        // 80 terms go in, and keyterms() keeps the first 50 in vocabulary order: term0 through
        // term49, with term50 to term79 dropped.
        for (int i = 0; i < 80; ++i)
            take.vocabulary.append(QStringLiteral("term%1").arg(i));
        const QStringList keyterms = take.keyterms();
        QCOMPARE(keyterms.size(), 50);
        QCOMPARE(keyterms.first(), QStringLiteral("term0"));
        QCOMPARE(keyterms.last(), QStringLiteral("term49"));

        const QList<STTProvider> streaming{STTProvider::grok, STTProvider::deepgram};
        for (STTProvider provider : {STTProvider::grok, STTProvider::deepgram, STTProvider::whisperLocal,
                                     STTProvider::officeServer, STTProvider::groqTurbo, STTProvider::groqLargeV3,
                                     STTProvider::qorCloud}) {
            take.provider = provider;
            // With the realtime engine, only providers in the streaming list stream. With batch,
            // no provider does.
            take.transcriptionEngine = TranscriptionEngine::realtime;
            QCOMPARE(take.streams(), streaming.contains(provider));
            take.transcriptionEngine = TranscriptionEngine::batch;
            QVERIFY(!take.streams());
        }
    }
};

// No window is needed, so the test runs under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(DictationRulesTest)
#include "DictationRulesTest.moc"
