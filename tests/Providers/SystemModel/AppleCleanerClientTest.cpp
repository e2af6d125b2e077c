/*
 * Checks how the cleaner client chooses between returning the raw dictation, skipping, and asking
 * an injected on-device language model. A fake model records every session it opens and the prompt
 * sent to it. A data-driven test pairs each input case with the exact returned text, the single
 * "cleaner" log line, and whether a model session was opened. A second test inspects what the
 * client hands to the model, and a third uses the platform's default model, which the test asserts
 * is unavailable.
 */
#include "Providers/SystemModel/AppleCleanerClient.h"
#include "Cleanup/Prompts.h"
#include "Support/Log.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;

namespace {

// Stands in for the on-device model: answers every prompt with one scripted reply and keeps what
// it was asked.
class FakeLanguageModel final : public SystemLanguageModel {
public:
    // One entry per session: makeSession fills in the use case, guardrails and instructions, and
    // respond later writes the prompt and options into that same entry.
    struct Asked {
        UseCase useCase = UseCase::contentTagging;
        Guardrails guardrails = Guardrails::standard;
        QString instructions;
        QString prompt;
        GenerationOptions options;
    };

    bool available = true;
    // Defaults to a successful empty reply; every respond call on every session returns this one
    // value, whether success or failure.
    Result<QString, QString> reply = QString();
    // Grows by one per makeSession call, not per respond call, so its size counts sessions opened.
    QList<Asked> asked;

    bool isAvailable() const override { return available; }

    std::unique_ptr<LanguageModelSession> makeSession(UseCase useCase, Guardrails guardrails,
                                                      const QString &instructions) override
    {
        // Prompt and options stay empty until respond runs, so an entry left this way means a
        // session was opened but never asked.
        asked.append({useCase, guardrails, instructions, {}, {}});
        return std::make_unique<Session>(*this);
    }

private:
    class Session final : public LanguageModelSession {
    public:
        explicit Session(FakeLanguageModel &model) : m_model(model) {}
        Result<QString, QString> respond(const QString &prompt, const GenerationOptions &options) override
        {
            // Writes into the last entry, so this respond must belong to the most recently made
            // session; interleaving two sessions would put one session's prompt into the other's
            // entry.
            m_model.asked.last().prompt = prompt;
            m_model.asked.last().options = options;
            return m_model.reply;
        }

    private:
        FakeLanguageModel &m_model;
    };
};

const QString devanagari = QStringLiteral("कल की कॉल पोस्टपोन कर दो");

} // namespace

class AppleCleanerClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }
    // Clears the sink before each test and each data row, so the single-line log comparisons see
    // only that row's output.
    void init() { m_log->clear(); }

    void outcomes_data();
    void outcomes();
    void asksTheModelWithTheInstructionsAndPrompt();
    void linuxHasNoOnDeviceModel();

private:
    // Keeps only messages in the "cleaner" category, so output from other categories cannot break
    // the comparisons.
    QStringList cleanerLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("cleaner")))
            lines.append(entry.message);
        return lines;
    }

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
};

void AppleCleanerClientTest::outcomes_data()
{
    QTest::addColumn<CleanupLevel>("level");
    QTest::addColumn<LanguageMode>("mode");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("replyFails");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("asksModel");

    // The raw text is 32 characters and the cleaned text 30; these are the textLen and len figures
    // in the expected log lines below.
    const QString raw = QStringLiteral("um send the deck to priya by six");
    const QString cleaned = QStringLiteral("Send the deck to Priya by six.");

    // With cleanup off, the raw text comes back unchanged and no session is opened, even though
    // the model is available and has a reply ready.
    QTest::newRow("level off") << CleanupLevel::off << LanguageMode::en << raw << true << false << cleaned << raw
                               << QStringLiteral("apple cleaner skipped (level=off textLen=32)") << false;
    // Empty input returns the empty string, not the scripted reply, and the skip line still
    // reports the level.
    QTest::newRow("empty text") << CleanupLevel::medium << LanguageMode::en << QString() << true << false << cleaned
                                << QString() << QStringLiteral("apple cleaner skipped (level=medium textLen=0)")
                                << false;
    // In the Hindi-related modes, Latin text is passed through as non-Latin and the model is not
    // consulted.
    QTest::newRow("hindi-to-english mode, latin text")
        << CleanupLevel::light << LanguageMode::hiEn << raw << true << false << cleaned << raw
        << QStringLiteral("apple cleaner passthrough (non-Latin) len=32") << false;
    QTest::newRow("hindi mode") << CleanupLevel::light << LanguageMode::hi << raw << true << false << cleaned << raw
                                << QStringLiteral("apple cleaner passthrough (non-Latin) len=32") << false;
    // Counted in user-perceived characters: 24 code points, 17 characters.
    QTest::newRow("devanagari in english mode")
        << CleanupLevel::light << LanguageMode::en << devanagari << true << false << cleaned << devanagari
        << QStringLiteral("apple cleaner passthrough (non-Latin) len=17") << false;
    // An unavailable model opens no session, so availability is checked before makeSession.
    QTest::newRow("model unavailable") << CleanupLevel::light << LanguageMode::en << raw << false << false << cleaned
                                       << raw << QStringLiteral("apple cleaner unavailable → returning raw") << false;
    // Here the reply column carries the failure message, which the client copies into its log
    // line.
    QTest::newRow("model error") << CleanupLevel::light << LanguageMode::en << raw << true << true
                                 << QStringLiteral("context window exceeded") << raw
                                 << QStringLiteral("apple cleaner error: context window exceeded → returning raw")
                                 << true;
    // A reply that reads as a refusal is discarded in favour of the raw text, but the session
    // still counts as asked.
    QTest::newRow("refusal") << CleanupLevel::light << LanguageMode::en << raw << true << false
                             << QStringLiteral("I'm sorry, but I cannot comply with your request.") << raw
                             << QStringLiteral("apple cleaner refusal detected → returning raw") << true;
    // The reply trims to nothing, so the log reports len=0, yet the raw text is returned: an empty
    // cleaned result falls back to raw.
    QTest::newRow("white space only") << CleanupLevel::light << LanguageMode::en << raw << true << false
                                      << QStringLiteral(" \n\t ") << raw << QStringLiteral("apple cleaner ok len=0")
                                      << true;
    // An 80-character reply to a 32-character input is treated as an answer rather than a cleanup,
    // and the raw text is kept.
    QTest::newRow("far longer than the input")
        << CleanupLevel::high << LanguageMode::en << raw << true << false << QString(80, QLatin1Char('x')) << raw
        << QStringLiteral("apple cleaner output REJECTED as reply-shaped (rawLen=32 cleanedLen=80) → returning raw")
        << true;
    // Leading and trailing newlines and spaces are trimmed from the reply, leaving the
    // 30-character cleaned text.
    QTest::newRow("cleaned, trimmed") << CleanupLevel::medium << LanguageMode::en << raw << true << false
                                      << QStringLiteral("\n  ") + cleaned + QStringLiteral(" \n") << cleaned
                                      << QStringLiteral("apple cleaner ok len=30") << true;
    // Unlike the Hindi modes, sameLanguage mode sends Latin text to the model.
    QTest::newRow("same-language latin text is cleaned")
        << CleanupLevel::light << LanguageMode::sameLanguage << raw << true << false << cleaned << cleaned
        << QStringLiteral("apple cleaner ok len=30") << true;
}

void AppleCleanerClientTest::outcomes()
{
    QFETCH(CleanupLevel, level);
    QFETCH(LanguageMode, mode);
    QFETCH(QString, raw);
    QFETCH(bool, available);
    QFETCH(bool, replyFails);
    QFETCH(QString, reply);
    QFETCH(QString, result);
    QFETCH(QString, logLine);
    QFETCH(bool, asksModel);

    auto model = std::make_shared<FakeLanguageModel>();
    model->available = available;
    // For a failing row, the reply column becomes the failure's message instead of the returned
    // text.
    model->reply = replyFails ? Result<QString, QString>(Failure{reply}) : Result<QString, QString>(reply);

    // Vocabulary and notes are left empty, and the fake model takes the place of the platform
    // default.
    AppleCleanerClient client(level, {}, {}, model);
    QCOMPARE(client.clean(raw, mode, CleanerStyle::technical), result);
    QCOMPARE(cleanerLines(), QStringList{logLine});
    // Exactly one session for rows that reach the model, and none for each skip, passthrough or
    // unavailable row.
    QCOMPARE(model->asked.size(), asksModel ? 1 : 0);
}

void AppleCleanerClientTest::asksTheModelWithTheInstructionsAndPrompt()
{
    auto model = std::make_shared<FakeLanguageModel>();
    model->reply = QStringLiteral("Ship it on Monday.");
    const QStringList vocabulary{QStringLiteral("Kubernetes")};
    const QString notes = QStringLiteral("QA = quality assurance");

    AppleCleanerClient client(CleanupLevel::high, vocabulary, notes, model);
    QCOMPARE(client.clean(QStringLiteral("uh ship it on monday"), LanguageMode::autoEn, CleanerStyle::simple),
             QStringLiteral("Ship it on Monday."));

    QCOMPARE(model->asked.size(), 1);
    const auto &asked = model->asked.first();
    // The client must ask for the general use case with permissive content-transformation
    // guardrails, not the fake's default values.
    QCOMPARE(asked.useCase, SystemLanguageModel::UseCase::general);
    QCOMPARE(asked.guardrails, SystemLanguageModel::Guardrails::permissiveContentTransformations);
    // Instructions depend only on level, vocabulary and notes; the style argument given to clean
    // plays no part in this comparison.
    QCOMPARE(asked.instructions, Prompts::appleInstructions(CleanupLevel::high, vocabulary, notes));
    // The prompt is a fixed instruction, a blank line, and then the raw text unchanged, filler
    // word and lowercase included.
    QCOMPARE(asked.prompt, QStringLiteral("Clean up this dictated text and output only the cleaned version, nothing "
                                          "else:\n\nuh ship it on monday"));
    QCOMPARE(asked.options, GenerationOptions{});
}

void AppleCleanerClientTest::linuxHasNoOnDeviceModel()
{
    // Precondition: on the build platform the default model reports itself unavailable, so a
    // client built without an injected model falls back to the raw text.
    QVERIFY(!SystemLanguageModel::systemDefault()->isAvailable());
    AppleCleanerClient client(CleanupLevel::light, {}, {});
    QCOMPARE(client.clean(QStringLiteral("hello there"), LanguageMode::en, CleanerStyle::simple),
             QStringLiteral("hello there"));
    QCOMPARE(cleanerLines(), QStringList{QStringLiteral("apple cleaner unavailable → returning raw")});
}

QTEST_GUILESS_MAIN(AppleCleanerClientTest)
#include "AppleCleanerClientTest.moc"
