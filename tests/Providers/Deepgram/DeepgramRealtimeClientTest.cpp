/*
 * Runs the streaming client against a local WebSocket server from the live-client fixture. Each
 * test scripts the greeting frames sent on connect and a frame handler that answers what the
 * client sends. It then starts the client, feeds audio and calls finish(), and checks the upgrade
 * request, the frames received, the caption updates and the log. makeURL and
 * DeepgramStreamEvent::decode are checked directly as pure functions. Fixture helpers run the
 * scenarios all live clients share (connect failures, concurrent close, stream drops) with texts
 * and rows specific to this client.
 */
#include "Providers/Deepgram/DeepgramRealtimeClient.h"
#include "Providers/Deepgram/DeepgramStreamEvent.h"
#include "testlib/LiveClientFixture.h"

#include <QTest>

#include <atomic>

using namespace murvane;
using test::WebSocketFrame;
using Frames = QList<WebSocketFrame>;
using QueryItems = QList<QPair<QString, QString>>;

// Both types serve as QTest data columns, so they must be registered as meta-types.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Frames)

namespace {

// Frame handlers compare received data byte for byte against this text to spot the client's finish
// message.
const QByteArray closeStream = R"({"type":"CloseStream"})";

// Timeouts are seconds as doubles; tests shorten the second (the quiet period after CloseStream)
// or the third (the hard limit on the finish wait) to control how finish() ends.
DeepgramConfig config(double connectTimeout = 5.0, double finalTimeout = 3.0, double maxFinalWait = 20.0)
{
    DeepgramConfig config;
    config.model = QStringLiteral("nova-3");
    config.sampleRate = 16000;
    config.channels = 1;
    config.interimResults = true;
    config.smartFormat = true;
    config.connectTimeout = connectTimeout;
    config.finalTimeout = finalTimeout;
    config.maxFinalWait = maxFinalWait;
    return config;
}

// The transcript is inserted without JSON escaping, so it must not contain quotes. nullopt leaves
// out is_final entirely; results("a", false) gives
// {"type":"Results","is_final":false,"channel":{"alternatives":[{"transcript":"a","confidence":0.9}]}}.
QByteArray results(const QByteArray &transcript, std::optional<bool> isFinal)
{
    const QByteArray flag = isFinal ? (*isFinal ? R"("is_final":true,)" : R"("is_final":false,)") : "";
    return R"({"type":"Results",)" + flag + R"("channel":{"alternatives":[{"transcript":")" + transcript
        + R"(","confidence":0.9}]}})";
}

// The texts the shared connect-failure checks expect from this client: the key, its Authorization
// header value, and the log lines for each failure.
const test::ConnectFailureTexts connectFailureTexts{
    QStringLiteral("dg-live-key"),
    "Token dg-live-key",
    QStringLiteral("deepgram ws error during connect: "),
    QStringLiteral("deepgram ws connect TIMEOUT after 0.3s"),
    QStringLiteral("deepgram ws closed"),
    QStringLiteral("deepgram start aborted: missing API key"),
};

WebSocketFrame interim(const QByteArray &text) { return WebSocketFrame::text(results(text, false)); }
WebSocketFrame finalResult(const QByteArray &text) { return WebSocketFrame::text(results(text, true)); }
// A message of type Metadata, the summary the answerToCloseStream rows treat as the end of a take.
WebSocketFrame metadata()
{
    return WebSocketFrame::text(
        R"({"type":"Metadata","transaction_key":"deprecated","request_id":"8c8e","duration":1.5,"channels":1})");
}

} // namespace

class DeepgramRealtimeClientTest : public test::LiveClientFixture {
    Q_OBJECT

    std::unique_ptr<DeepgramRealtimeClient> client(const DeepgramConfig &config)
    {
        // Every client connects to the fixture's WebSocket server; the real wss host appears only
        // in the pure makeURL test.
        return std::make_unique<DeepgramRealtimeClient>(QStringLiteral("dg-live-key"), config, http(),
                                                        webSocketServer().url());
    }

private slots:
    void makeURL_data()
    {
        QTest::addColumn<QStringList>("keyterms");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<bool>("switches");
        QTest::addColumn<QString>("query");

        // The fixed part comes from the model, sample rate and channels in config(), with linear16
        // encoding.
        const QString fixed = QStringLiteral("model=nova-3&encoding=linear16&sample_rate=16000&channels=1");
        const QString on = fixed + "&interim_results=true&smart_format=true";
        // Keyterms are trimmed, blank ones dropped, and each is sent as its own keyterm parameter
        // ahead of the language.
        QTest::newRow("terms trimmed, blanks dropped, language last")
            << QStringList{" Acme ", " \n", "Zed"} << std::optional<QString>(" de ") << true
            << on + "&keyterm=Acme&keyterm=Zed&language=de";
        // Deepgram assumes English without a language: "auto" asks for its multilingual model.
        QTest::newRow("auto") << QStringList{} << std::optional<QString>("auto") << true << on + "&language=multi";
        // A blank or absent language maps to multi, just like auto, whereas the batch client sends
        // detect_language=true.
        QTest::newRow("blank") << QStringList{} << std::optional<QString>("  ") << true << on + "&language=multi";
        QTest::newRow("absent") << QStringList{} << std::optional<QString>() << true << on + "&language=multi";
        QTest::newRow("Auto is a language") << QStringList{} << std::optional<QString>("Auto") << true
                                            << on + "&language=Auto";
        // Switched-off options are still sent, as explicit false values, rather than left out.
        QTest::newRow("switches off") << QStringList{} << std::optional<QString>() << false
                                      << fixed + "&interim_results=false&smart_format=false&language=multi";
        // Values are fully percent-encoded, including +, / and ?; non-ASCII goes out as UTF-8
        // bytes, so ü becomes %C3%BC.
        QTest::newRow("every reserved character encoded")
            << QStringList{"R&D", "a=b", "C#", "C++", "x y", "\u00fc/?"} << std::optional<QString>() << true
            << on + "&keyterm=R%26D&keyterm=a%3Db&keyterm=C%23&keyterm=C%2B%2B&keyterm=x%20y&keyterm=%C3%BC%2F%3F"
                   "&language=multi";
    }

    void makeURL()
    {
        QFETCH(QStringList, keyterms);
        QFETCH(std::optional<QString>, language);
        QFETCH(bool, switches);
        QFETCH(QString, query);

        DeepgramConfig settings = config();
        settings.keyterms = keyterms;
        settings.language = language;
        settings.interimResults = switches;
        settings.smartFormat = switches;
        QCOMPARE(DeepgramRealtimeClient::makeURL(settings).toString(QUrl::FullyEncoded),
                 "wss://api.deepgram.com/v1/listen?" + query);
    }

    // Deepgram's limits (100 terms, 500 tokens): the longest go first, the rest keep their order,
    // and start() logs how many went.
    void keytermsFitDeepgramLimits()
    {
        DeepgramConfig settings = config();
        settings.language = QStringLiteral("de");
        // 101 five-token terms plus the phrase make 102 terms and more than 500 tokens. The
        // longest, the phrase, goes first; 101 × 5 = 505 tokens still exceeds the limit, so 00100
        // goes too, leaving 100 terms and 500 tokens.
        for (int i = 0; i < 101; ++i) // five tokens each
            settings.keyterms.append(QStringLiteral("keyterm-number-%1").arg(i, 5, 10, QLatin1Char('0')));
        settings.keyterms.insert(10, QStringLiteral("a fairly long phrase of several words here"));

        auto live = client(settings);
        QVERIFY(live->start());
        QStringList sent;
        // Query items of the first upgrade request, already percent-decoded.
        for (const auto &[name, value] : webSocketServer().upgradeRequests().value(0).queryItems()) {
            if (name == QLatin1String("keyterm"))
                sent.append(value);
        }
        QCOMPARE(sent.size(), 100);
        QCOMPARE(sent.first(), QStringLiteral("keyterm-number-00000"));
        QCOMPARE(sent.last(), QStringLiteral("keyterm-number-00099"));
        QVERIFY(logLines().contains(QStringLiteral("deepgram keyterms: dropped 2 over Deepgram's limits")));
        live->close();
    }

    // A whole take: the upgrade with its query and key, one binary frame per chunk, the caption updates,
    // CloseStream, a quiet-period finish with the whole text, and a normal close.
    void liveTake()
    {
        const Frames replies = {finalResult("hello there"), interim("how"), interim("how are"), finalResult("how are you")};
        // The handler is copied into the server, so the chunk count lives in a shared atomic that
        // every copy and every call update.
        auto chunkCount = std::make_shared<std::atomic<int>>(0);
        webSocketServer().setFrameHandler([replies, chunkCount](const WebSocketFrame &received) -> Frames {
            if (received.type != WebSocketFrame::Type::binary)
                return {}; // CloseStream gets no answer: the finish ends by its quiet period
            // fetch_add returns the old count, so the first chunk gets replies[0] and the fourth
            // gets replies[3]; value() yields a default frame past the end.
            return {replies.value(chunkCount->fetch_add(1))};
        });

        // A 0.3 s quiet period ends finish() soon after CloseStream gets no answer, well within
        // the 10 s hard limit.
        DeepgramConfig settings = config(5.0, 0.3, 10.0);
        settings.keyterms = {QStringLiteral("R&D"), QStringLiteral(" C++ ")};
        settings.language = QStringLiteral("de");
        auto live = client(settings);
        QStringList updates;
        live->setOnTextUpdate([&updates](const QString &text) { updates.append(text); });

        const Status<TranscriptionError> started = live->start();
        QVERIFY2(started, qPrintable(started ? QString() : started.error().localizedDescription()));
        const test::RecordedRequest upgrade = webSocketServer().upgradeRequests().value(0);
        QCOMPARE(upgrade.path, QByteArray("/v1/listen"));
        // The trimmed keyterms (" C++ " becomes "C++") come after the switches, with the language
        // last.
        QCOMPARE(upgrade.queryItems(), (QueryItems{{"model", "nova-3"}, {"encoding", "linear16"}, {"sample_rate", "16000"},
                                                   {"channels", "1"}, {"interim_results", "true"}, {"smart_format", "true"},
                                                   {"keyterm", "R&D"}, {"keyterm", "C++"}, {"language", "de"}}));
        QCOMPARE(upgrade.header("Authorization"), QByteArray("Token dg-live-key"));

        const QList<QByteArray> chunks = {QByteArray("\x01\x00\x02\x00", 4), QByteArray(3200, '\x7f'),
                                          QByteArray("\xff\xff", 2), QByteArray("\x00\x80", 2)};
        live->sendAudio(chunks[0]);
        // An empty chunk produces no frame, so only four binary frames are expected.
        live->sendAudio(QByteArray()); // nothing to send
        for (const QByteArray &chunk : chunks.mid(1))
            live->sendAudio(chunk);
        // Finals and the latest interim are joined with single spaces: after final "hello there",
        // interim "how" gives "hello there how", and "how are" then replaces "how".
        QTRY_COMPARE(updates, (QStringList{"hello there", "hello there how", "hello there how are",
                                           "hello there how are you"}));

        // The finish ends by the quiet period, logged as stalled with len=23, the length of "hello
        // there how are you".
        QCOMPARE(finishWithin(*live), QStringLiteral("hello there how are you"));
        QVERIFY(logLines().contains(QStringLiteral("deepgram finalize: giving up (stalled, len=23)")));
        live->close();
        // Audio sent after close() must not reach the server; the expected frames end with the
        // close frame.
        live->sendAudio(QByteArray("late", 4)); // dropped after close

        // Six frames: four audio chunks, CloseStream and the close with code 1000.
        QVERIFY(webSocketServer().waitForFrames(6));
        QCOMPARE(webSocketServer().receivedFrames(),
                 (Frames{WebSocketFrame::binary(chunks[0]), WebSocketFrame::binary(chunks[1]),
                         WebSocketFrame::binary(chunks[2]), WebSocketFrame::binary(chunks[3]),
                         WebSocketFrame::text(closeStream), WebSocketFrame::close(1000)}));
        // The key travels in the Authorization header but must appear in no log line.
        for (const QString &line : logLines())
            QVERIFY2(!line.contains(QLatin1String("dg-live-key")), qPrintable(line));
    }

    // Messages as the server sends them, the caption updates they give, and the text finish()
    // returns when the server closes right after CloseStream (no quiet period is waited for).
    void messages_data()
    {
        QTest::addColumn<Frames>("messages");
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<QString>("text");

        // An empty final does not clear the pending interim.
        QTest::newRow("an empty final keeps the interim")
            << Frames{interim("how"), finalResult("")} << QStringList{"how"} << "how";
        // The first message has no is_final, so it counts as interim and is replaced by "a b";
        // only is_final commits text.
        QTest::newRow("interims replace each other, speech_final ignored")
            << Frames{WebSocketFrame::text(R"({"type":"Results","speech_final":true,"channel":{"alternatives":[{"transcript":"a"}]}})"),
                      interim("a b"), finalResult("a b c"), interim("d")}
            << QStringList{"a", "a b", "a b c", "a b c d"} << "a b c d";
        // Updates carry the running text as received, while finish() trims its result.
        QTest::newRow("running text untrimmed, result trimmed")
            << Frames{finalResult(" padded ")} << QStringList{" padded "} << "padded";
        QTest::newRow("binary JSON counts like text") << Frames{WebSocketFrame::binary(results("bin", true))}
                                                      << QStringList{"bin"} << "bin";
        // Each of these yields no update: a non-Results type, unparsable text, binary non-JSON, a
        // missing type, a missing channel, empty alternatives, an is_final of the wrong type, and
        // UtteranceEnd with a list as channel.
        QTest::newRow("ignored messages")
            << Frames{WebSocketFrame::text(R"({"type":"Metadata","channel":{"alternatives":[{"transcript":"meta"}]}})"),
                      WebSocketFrame::text("not json"), WebSocketFrame::binary("\x00\x01"),
                      WebSocketFrame::text(R"({"channel":{"alternatives":[{"transcript":"untyped"}]}})"),
                      WebSocketFrame::text(R"({"type":"Results"})"),
                      WebSocketFrame::text(R"({"type":"Results","channel":{"alternatives":[]}})"),
                      WebSocketFrame::text(R"({"type":"Results","is_final":"yes","channel":{"alternatives":[{"transcript":"typo"}]}})"),
                      WebSocketFrame::text(R"({"type":"UtteranceEnd","channel":[0,1]})")}
            << QStringList{} << "";
    }

    void messages()
    {
        QFETCH(Frames, messages);
        QFETCH(QStringList, updates);
        QFETCH(QString, text);

        // Greeting frames arrive on connect; the handler answers CloseStream with a normal close,
        // so finish() returns without waiting out the 30 s quiet period.
        webSocketServer().setGreeting(messages);
        webSocketServer().setFrameHandler([](const WebSocketFrame &received) -> Frames {
            if (received.type == WebSocketFrame::Type::text && received.data == closeStream)
                return {WebSocketFrame::close(1000)};
            return {};
        });
        // With a 30 s quiet period and a 60 s limit, finish() can end only on the close, which the
        // check for "giving up" below confirms.
        auto live = client(config(5.0, 30.0, 60.0));
        QStringList seen;
        live->setOnTextUpdate([&seen](const QString &running) { seen.append(running); });
        QVERIFY(live->start());
        QCOMPARE(finishWithin(*live), text);
        live->close();
        // The updates may arrive through the event loop, so QTRY_COMPARE retries until they match
        // or the wait expires.
        QTRY_COMPARE(seen, updates);
        for (const QString &line : logLines())
            QVERIFY2(!line.contains(QLatin1String("giving up")), qPrintable(line));
    }

    // The failures every live client shares; Deepgram opens the stream with the upgrade.
    void connectFailures_data() { addConnectFailureRows(); }

    void connectFailures()
    {
        QFETCH(test::ConnectFailure, failure);
        checkConnectFailure(failure, connectFailureTexts,
                            [this](const QString &key, const QUrl &base, double connectTimeout) {
                                // The fixture chooses the key, the base URL and the connect
                                // timeout for each failure row.
                                return std::make_unique<DeepgramRealtimeClient>(key, config(connectTimeout), http(), base);
                            });
    }

    // Text that keeps growing cannot hold finish() beyond the hard limit, even with a quiet
    // period far longer than it.
    void hardLimitEndsTheFinishWait()
    {
        // The 0.3 s hard limit is far below the 30 s quiet period, so only the limit can end the
        // wait.
        auto live = client(config(5.0, 30.0, 0.3));
        QVERIFY(live->start());
        // interim is the frame maker the helper uses to keep the text growing during finish().
        const GrowingFinish finished = finishWhileTextGrows(*live, interim);
        QVERIFY(finished.stillGrowing);
        QVERIFY(finished.text.startsWith(QLatin1String("w")));
        const QStringList lines = logLines();
        // The length in the log line varies, so only the prefix is matched.
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("deepgram finalize: giving up (stalled, len="));
        }));
        live->close();
    }

    // close() from two threads at once while audio is still being sent: one close frame, two log
    // lines, and finish() afterwards answers with the text gathered so far without sending.
    void closeFromTwoThreads()
    {
        // The greeting interim is never finalised, yet finish() after close is expected to return
        // it.
        webSocketServer().setGreeting({interim("so far")});
        auto live = client(config());
        startShowing(*live, QStringLiteral("so far"));
        // The second action destroys the client by resetting the unique_ptr.
        checkCloseFromTwoThreads(*live, [&live] { live.reset(); }, QStringLiteral("deepgram ws closed"),
                                 QStringLiteral("so far"));
    }

    void closeWakesAWaitingFinish()
    {
        webSocketServer().setGreeting({finalResult("so far")});
        auto live = client(config(5.0, 30.0, 60.0));
        startShowing(*live, QStringLiteral("so far"));
        checkCloseWakesFinish(*live, QStringLiteral("so far"));
    }

    // A stream that breaks off, mid-take or after CloseStream, or answers CloseStream with its
    // summary or a normal close while the last words are still interim: the whole recording goes
    // to the batch upload.
    void streamDrop_data()
    {
        using test::StreamDropCase;
        addStreamDropRows();
        // Builds a case where the server answers CloseStream with the given frames; Upload::text
        // expects the batch upload of the recording to succeed.
        const auto cut = [](const Frames &answer, StreamDropCase::Upload upload = StreamDropCase::Upload::text) {
            return StreamDropCase{test::StreamDrop::answer, StreamDropCase::When::afterFinishMessage, upload, answer};
        };
        const WebSocketFrame close = WebSocketFrame::close(1000);
        // Each take ends with an interim still open, so the stream counts as dropped.
        QTest::newRow("interim, normal close") << cut({interim("The boats drift past the old"), close});
        QTest::newRow("interim, summary, normal close") << cut({interim("The boats drift past the old"), metadata(), close});
        QTest::newRow("interim, summary, upload fails")
            << cut({interim("The boats drift past the old"), metadata()}, StreamDropCase::Upload::fails);
        // The final is followed by a newer interim, which leaves text pending again.
        QTest::newRow("final then a newer interim, normal close")
            << cut({interim("The boats"), finalResult("The boats drift"), interim("past the old"), close});
    }
    void streamDrop()
    {
        QFETCH(test::StreamDropCase, drop);
        webSocketServer().setGreeting({finalResult("Morning light falls on the harbor.")});
        // The helper picks the quiet period for each client it creates.
        checkStreamDrop([this](double quietPeriod) { return client(config(5.0, quietPeriod, 60.0)); },
                        QStringLiteral("Morning light falls on the harbor."), drop);
    }

    void closeDuringStart()
    {
        webSocketServer().setGreeting({finalResult("Morning light."), WebSocketFrame::close(1000)});
        checkCloseDuringStart([this](double quietPeriod) { return client(config(5.0, quietPeriod, 60.0)); },
                              QStringLiteral("Morning light."));
    }

    // Deepgram's answer to CloseStream, its summary or its normal close, ends the take at once
    // (the quiet period is far longer than the wait allows) and is no drop once every interim
    // text has had its final result.
    void answerToCloseStream_data()
    {
        QTest::addColumn<Frames>("answer");
        QTest::addColumn<QString>("text");
        const QString whole = QStringLiteral("Morning light. The boats go out.");
        // Every interim gets its final before the summary or close, so there is no drop, and the
        // result joins the greeting final and the answer final with a space.
        QTest::newRow("last results, summary, normal close")
            << Frames{finalResult("The boats go out."), metadata(), WebSocketFrame::close(1000)} << whole;
        QTest::newRow("summary, connection left open") << Frames{finalResult("The boats go out."), metadata()} << whole;
        QTest::newRow("normal close alone") << Frames{finalResult("The boats go out."), WebSocketFrame::close(1000)}
                                            << whole;
        QTest::newRow("interim finalised, summary")
            << Frames{interim("The boats go"), finalResult("The boats go out."), metadata(), WebSocketFrame::close(1000)}
            << whole;
        // The server heard nothing there after all; the interim stays in the text.
        QTest::newRow("interim answered by an empty final")
            << Frames{interim("Uh"), finalResult(""), metadata(), WebSocketFrame::close(1000)}
            << QStringLiteral("Morning light. Uh");
    }
    void answerToCloseStream()
    {
        QFETCH(Frames, answer);
        QFETCH(QString, text);
        webSocketServer().setGreeting({finalResult("Morning light.")});
        webSocketServer().setFrameHandler([answer](const WebSocketFrame &received) -> Frames {
            return received.data == closeStream ? answer : Frames{};
        });
        auto live = client(config(5.0, 30.0, 60.0));
        startShowing(*live, QStringLiteral("Morning light."));
        // The 10 s bound is far below the 30 s quiet period, so the answer itself must end the
        // take.
        QCOMPARE(finishWithin(*live, std::chrono::seconds(10)), text);
        // A take whose interims were all finalised must not be reported as dropped.
        QVERIFY(!live->dropped());
        live->close();
    }

    void streamEventDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<std::optional<QString>>("best");

        // bestTranscript takes the first alternative; an empty transcript yields nullopt, not an
        // empty string.
        QTest::newRow("first alternative") << results("one", true) << true << std::optional<QString>("one");
        QTest::newRow("empty transcript") << results("", true) << true << std::optional<QString>();
        QTest::newRow("empty alternatives") << QByteArray(R"({"type":"Results","channel":{"alternatives":[]}})") << true
                                            << std::optional<QString>();
        // Null fields decode as absent rather than failing.
        QTest::newRow("nulls") << QByteArray(R"({"type":"Results","is_final":null,"channel":{"alternatives":null}})")
                               << true << std::optional<QString>();
        // A missing type or a confidence of the wrong type fails the decode.
        QTest::newRow("no type") << QByteArray(R"({"channel":{}})") << false << std::optional<QString>();
        QTest::newRow("confidence a string")
            << QByteArray(R"({"type":"Results","channel":{"alternatives":[{"transcript":"a","confidence":"high"}]}})")
            << false << std::optional<QString>();
    }

    void streamEventDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(std::optional<QString>, best);
        const Result<DeepgramStreamEvent, QString> event = DeepgramStreamEvent::decode(json);
        QCOMPARE(event.hasValue(), decodes);
        if (decodes)
            QCOMPARE(event.value().bestTranscript(), best);
    }
};

// Runs the tests under a QCoreApplication without a GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(DeepgramRealtimeClientTest)
#include "DeepgramRealtimeClientTest.moc"
