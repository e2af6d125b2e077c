/*
 * Tests the realtime transcription client against the local WebSocket server from
 * LiveClientFixture. The server sends a greeting of frames on each upgrade, answers every received
 * frame through a handler, and records upgrade requests and received frames. Meanwhile the test
 * drives the client through start(), sendAudio(), the fixture's finish helpers and close(). The
 * namespace helpers build JSON event frames in the shape the client parses. config() fills every
 * setting, so each test overrides only what it checks. The fixture's shared failure, drop and
 * threading checks are given this client's factory and texts.
 */
#include "Providers/Xai/GrokRealtimeClient.h"
#include "testlib/LiveClientFixture.h"

#include <QTest>
#include <QUrlQuery>

#include <atomic>

using namespace murvane;
using test::WebSocketFrame;
using Frames = QList<WebSocketFrame>;
using QueryItems = QList<QPair<QString, QString>>;

// Lets QTest data columns and QFETCH hold a list of frames, as finishEndings and finishAfterClose
// do.
Q_DECLARE_METATYPE(Frames)

namespace {

// The exact text frame the client sends to finalize, as liveTake's frame comparison shows.
// answerAudioDone compares received frames against it byte for byte, so any other spacing would
// never trigger the reply.
const QByteArray audioDone = R"({"type":"audio.done"})";

// The time-outs are in seconds: connect 5.0, quiet period 3.0, and a hard finish limit of 20.0.
// finishEndings shows finalTimeout is the quiet period, and hardLimitEndsTheFinishWait shows
// maxFinalWait is the hard limit. The other fields give the four fixed query parameters that
// makeURL_data expects.
GrokRealtimeConfig config(double connectTimeout = 5.0, double finalTimeout = 3.0, double maxFinalWait = 20.0)
{
    GrokRealtimeConfig config;
    config.sampleRate = 16000;
    config.encoding = QStringLiteral("pcm");
    config.interimResults = true;
    config.endpointingMs = 250;
    // "auto" keeps the language parameter out of the URL, as the "auto" rows show, so by default
    // only the four fixed parameters go out.
    config.language = QStringLiteral("auto");
    config.connectTimeout = connectTimeout;
    config.finalTimeout = finalTimeout;
    config.maxFinalWait = maxFinalWait;
    config.frameMs = 100;
    return config;
}

// Only this event opens the stream, so every greeting that expects start() to succeed begins with
// it.
WebSocketFrame created() { return WebSocketFrame::text(R"({"type":"transcript.created"})"); }

// The text is spliced in raw, so it must not hold quotes or backslashes. start is the segment
// offset the merge keys on, and isFinal marks a finalized segment. For example, partial("hi",
// 1.52, true) gives {"type":"transcript.partial","text":"hi","start":1.52,"is_final":true,...}.
WebSocketFrame partial(const QByteArray &text, double start, bool isFinal)
{
    return WebSocketFrame::text(R"({"type":"transcript.partial","text":")" + text + R"(","start":)"
                                + QByteArray::number(start) + R"(,"is_final":)" + (isFinal ? "true" : "false")
                                + R"(,"speech_final":false,"duration":0.4})");
}

// The closing event, whose text the client treats as the done text when reconciling the final
// result.
WebSocketFrame done(const QByteArray &text)
{
    return WebSocketFrame::text(R"({"type":"transcript.done","text":")" + text + R"(","duration":3.1})");
}

// Every interim sits at offset 0, so each one replaces the previous one of the same segment;
// hardLimitEndsTheFinishWait uses it to keep the text growing.
WebSocketFrame interim(const QByteArray &text) { return partial(text, 0.0, false); }

// Client-specific texts for the fixture's connect-failure check: the API key and the Authorization
// header built from it, then the log texts for an error event, a connect time-out, a close, and a
// start without a key.
const test::ConnectFailureTexts connectFailureTexts{
    QStringLiteral("xai-live-key"),
    "Bearer xai-live-key",
    QStringLiteral("ws error event during connect: "),
    QStringLiteral("ws connect TIMEOUT after 0.3s"),
    QStringLiteral("ws closed"),
    QStringLiteral("ws start aborted: missing API key"),
};

} // namespace

class GrokRealtimeClientTest : public test::LiveClientFixture {
    Q_OBJECT

    std::unique_ptr<GrokRealtimeClient> client(const GrokRealtimeConfig &config)
    {
        // The last argument replaces the base URL, so upgrades reach the fixture's server; makeURL
        // itself still builds the public wss URL, as makeURL() checks.
        return std::make_unique<GrokRealtimeClient>(QStringLiteral("xai-live-key"), config, http(),
                                                    webSocketServer().url());
    }

    // Answers audio.done with these frames.
    void answerAudioDone(const Frames &reply)
    {
        // Captures reply by value because the handler outlives this call. Every other frame, audio
        // chunks included, gets no answer.
        webSocketServer().setFrameHandler([reply](const WebSocketFrame &received) -> Frames {
            return received.data == audioDone ? reply : Frames{};
        });
    }

private slots:
    // Rows show the following. Language is trimmed, while "Auto" with a capital is sent as given.
    // "auto" and blank leave it out, and "tl" becomes "fil". Keyterms are trimmed, empty ones are
    // dropped, and the rest keep their order after the language.
    void makeURL_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("keyterms");
        QTest::addColumn<QString>("query");

        // Always sent, in this order, from sampleRate, encoding, interimResults and endpointingMs.
        const QString fixed = QStringLiteral("sample_rate=16000&encoding=pcm&interim_results=true&endpointing=250");
        // " fr\n" becomes fr, " Acme " becomes Acme, and the empty term disappears.
        QTest::newRow("language before the terms") << " fr\n" << QStringList{" Acme ", "", "Zed"}
                                                   << fixed + "&language=fr&keyterm=Acme&keyterm=Zed";
        QTest::newRow("auto") << "auto" << QStringList{} << fixed;
        QTest::newRow("padded auto") << " auto " << QStringList{} << fixed;
        QTest::newRow("blank") << "  " << QStringList{} << fixed;
        QTest::newRow("Auto is a language") << "Auto" << QStringList{} << fixed + "&language=Auto";
        QTest::newRow("Filipino is fil for xAI") << "tl" << QStringList{} << fixed + "&language=fil";
        // Every reserved character is percent-escaped, + included, so C++ becomes C%2B%2B and
        // cannot be read as spaces.
        QTest::newRow("every reserved character encoded")
            << "auto" << QStringList{"R&D", "a=b", "C#", "C++", "x y"}
            << fixed + "&keyterm=R%26D&keyterm=a%3Db&keyterm=C%23&keyterm=C%2B%2B&keyterm=x%20y";
    }

    void makeURL()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, keyterms);
        QFETCH(QString, query);

        GrokRealtimeConfig settings = config();
        settings.language = language;
        settings.keyterms = keyterms;
        // Comparing the fully encoded form checks each escape, not just the decoded values.
        QCOMPARE(GrokRealtimeClient::makeURL(settings).toString(QUrl::FullyEncoded), "wss://api.x.ai/v1/stt?" + query);
    }

    // xAI's limits: terms over 50 characters go, then the longest until 100 remain; the rest keep
    // their order, and start() logs how many went.
    void keytermsFitXaiLimits()
    {
        // The 51-character term goes for length, and the 50-character y term stays under that
        // rule.
        GrokRealtimeConfig settings = config();
        settings.keyterms.append(QString(51, QLatin1Char('x')));
        // The blanks at positions 3 and 50 are removed before the limits and are not counted as
        // dropped.
        for (int i = 0; i < 100; ++i)
            settings.keyterms.append(i == 3 || i == 50 ? QStringLiteral(" ") : QStringLiteral("t%1").arg(i));
        for (int i = 0; i < 5; ++i)
            settings.keyterms.append(QStringLiteral("longer%1").arg(i, 4, 10, QLatin1Char('0')));
        settings.keyterms.append(QString(50, QLatin1Char('y')));
        // mid(4) skips the four fixed parameters; the language is auto and adds none.
        const QueryItems terms = QUrlQuery(GrokRealtimeClient::makeURL(settings)).queryItems().mid(4);
        QCOMPARE(terms.size(), 100);
        QCOMPARE(terms.first(), (QPair<QString, QString>{"keyterm", "t0"}));
        // Index 97 is t99 because t3 and t50 are gone from the t-terms.
        QCOMPARE(terms.at(97), (QPair<QString, QString>{"keyterm", "t99"}));
        // 104 terms survive the first two rules: 98 t-terms, five longer terms and y. The four
        // longest go to reach 100: y and longer0002 to longer0004. Equal lengths drop the later
        // terms first, so longer0000 and longer0001 end the list.
        QCOMPARE(terms.at(98), (QPair<QString, QString>{"keyterm", "longer0000"}));
        QCOMPARE(terms.last(), (QPair<QString, QString>{"keyterm", "longer0001"}));

        webSocketServer().setGreeting({created()});
        auto live = client(settings);
        QVERIFY(live->start());
        // The upgrade request carries exactly the list makeURL built.
        QCOMPARE(webSocketServer().upgradeRequests().value(0).queryItems().mid(4), terms);
        // 5 counts the 51-character term plus the four longest; the blanks are not counted.
        QVERIFY(logLines().contains(QStringLiteral("ws keyterms: dropped 5 over xAI's limits")));
        live->close();
    }

    // A whole take: the handshake event opens it, one binary frame per chunk, caption updates only
    // when the merged text changes, audio.done, the reconciled final text, and a normal close.
    void liveTake()
    {
        // After the handshake come an unknown event type, a binary frame and a JSON event without
        // a type. None of them adds a caption update, since updates ends up holding exactly three
        // entries.
        webSocketServer().setGreeting({created(), WebSocketFrame::text(R"({"type":"transcript.other","text":"x"})"),
                               WebSocketFrame::binary("\x00\xff"), WebSocketFrame::text(R"({"text":"untyped"})")});
        const Frames replies = {partial("hello", 0.0, false), partial("hello world", 0.0, false),
                                partial("hello world", 0.0, true), partial("how are", 1.52, false)};
        // Held by shared pointer so the handler's copy keeps it alive. fetch_add hands each binary
        // chunk the next reply in order.
        auto chunkCount = std::make_shared<std::atomic<int>>(0);
        webSocketServer().setFrameHandler([replies, chunkCount](const WebSocketFrame &received) -> Frames {
            if (received.type == WebSocketFrame::Type::binary)
                return {replies.value(chunkCount->fetch_add(1))};
            // The closing event carries only what no final segment covered.
            return {done("you?")};
        });

        // A 30 s quiet period and a 60 s hard limit mean only the done event can end the finish
        // promptly; the "giving up" scan at the end confirms it.
        GrokRealtimeConfig settings = config(5.0, 30.0, 60.0);
        settings.language = QStringLiteral("de");
        settings.keyterms = {QStringLiteral("C++"), QStringLiteral("R&D")};
        auto live = client(settings);
        QStringList updates;
        live->setOnTextUpdate([&updates](const QString &text) { updates.append(text); });

        const Status<TranscriptionError> started = live->start();
        // On a failed start the message shows the error's description.
        QVERIFY2(started, qPrintable(started ? QString() : started.error().localizedDescription()));
        const test::RecordedRequest upgrade = webSocketServer().upgradeRequests().value(0);
        QCOMPARE(upgrade.path, QByteArray("/v1/stt"));
        // queryItems() decodes, so C++ and R&D appear as written.
        QCOMPARE(upgrade.queryItems(), (QueryItems{{"sample_rate", "16000"}, {"encoding", "pcm"}, {"interim_results", "true"},
                                                   {"endpointing", "250"}, {"language", "de"}, {"keyterm", "C++"},
                                                   {"keyterm", "R&D"}}));
        // The key travels only in this header; the final log scan checks it never appears in a log
        // line.
        QCOMPARE(upgrade.header("Authorization"), QByteArray("Bearer xai-live-key"));
        // An error event after the handshake is only logged; the stream goes on.
        webSocketServer().send(WebSocketFrame::text(R"({"type":"error","message":"late notice"})"));

        // Each chunk is followed by an empty one, and the frame comparison below shows empty
        // chunks send nothing.
        const QList<QByteArray> chunks = {QByteArray("\x01\x00", 2), QByteArray(3200, '\x10'), QByteArray("\x00\x00", 2),
                                          QByteArray("\xfe\xff", 2)};
        for (const QByteArray &chunk : chunks) {
            live->sendAudio(chunk);
            live->sendAudio(QByteArray());
        }
        // The final event for "hello world" leaves the merged text unchanged, so it adds no
        // update. "how are" at 1.52 is appended after the finalized text.
        QTRY_COMPARE(updates, (QStringList{"hello", "hello world", "hello world how are"}));

        // "you?" does not start with the finalized words, so it is appended as a remainder. The
        // pending interim "how are" is not part of the final text.
        QCOMPARE(finishWithin(*live), QStringLiteral("hello world you?"));
        live->close();
        // Six frames: four binary chunks, the finalize text and a normal close with code 1000.
        QVERIFY(webSocketServer().waitForFrames(6));
        QCOMPARE(webSocketServer().receivedFrames(),
                 (Frames{WebSocketFrame::binary(chunks[0]), WebSocketFrame::binary(chunks[1]),
                         WebSocketFrame::binary(chunks[2]), WebSocketFrame::binary(chunks[3]),
                         WebSocketFrame::text(audioDone), WebSocketFrame::close(1000)}));
        QCOMPARE(updates.size(), 3); // the done text equals the shown text: nothing new to report

        const QStringList lines = logLines();
        QVERIFY(lines.contains(QStringLiteral("ws opened (transcript.created handshake)")));
        QVERIFY(lines.contains(QStringLiteral("ws error event: late notice")));
        QVERIFY(lines.contains(QStringLiteral("ws finalize sent (audio.done)")));
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(QLatin1String("giving up")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("xai-live-key")), qPrintable(line));
        }
    }

    // The failures every live client shares, and xAI's own: only its handshake event opens the
    // stream, so an "error" event fails it at once and a stream that stays silent runs into the
    // connect time-out.
    void connectFailures_data()
    {
        // The shared rows first; the rows below add this provider's own cases.
        addConnectFailureRows();
        using Setup = test::ConnectFailure::Setup;
        using Kind = LiveStreamError::Kind;
        // Each row greets with only the error frame and no handshake. It expects a server-kind
        // error with the message, plus one log line with the "ws error event: " prefix.
        const auto errorEvent = [](const QByteArray &json, const QString &message) {
            return test::ConnectFailure{Setup::sendGreeting, 0, {}, {WebSocketFrame::text(json)}, Kind::server,
                                        message, {"ws error event: " + message}};
        };
        // Without a message the error falls back to "Unknown realtime STT error".
        QTest::newRow("error event without message")
            << errorEvent(R"({"type":"error"})", QStringLiteral("Unknown realtime STT error"));
        QTest::newRow("error event with message")
            << errorEvent(R"({"type":"error","message":"bad key"})", QStringLiteral("bad key"));
        // The upgrade succeeds but transcript.created never arrives, so only the connect time-out
        // ends start().
        QTest::newRow("upgrade accepted, no handshake")
            << test::ConnectFailure{Setup::sendGreeting, 0, {}, {}, Kind::connectTimeout, {}, {}};
    }

    void connectFailures()
    {
        QFETCH(test::ConnectFailure, failure);
        checkConnectFailure(failure, connectFailureTexts,
                            [this](const QString &key, const QUrl &base, double connectTimeout) {
                                // The fixture picks the key, base URL and connect time-out per
                                // row, so one factory covers a missing key and an unreachable
                                // server.
                                return std::make_unique<GrokRealtimeClient>(key, config(connectTimeout), http(), base);
                            });
    }

    // How the finish wait ends: at once on the done event or the server's close, otherwise after
    // a quiet period without growth.
    void finishEndings_data()
    {
        QTest::addColumn<Frames>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("givingUp");
        QTest::addColumn<bool>("dropped"); // no done event: the text may miss speech

        // The done text becomes the result, and nothing counts as dropped.
        QTest::newRow("done event") << Frames{done("So far, so good.")} << "So far, so good." << "" << false;
        // A close without a done event ends the wait at once. The result is the finalized "so far"
        // without the interim "and", and the take counts as dropped.
        QTest::newRow("server closes") << Frames{WebSocketFrame::close(1000)} << "so far" << "" << true;
        // With no reply the 0.3 s quiet period runs out. len=10 is the length of the shown "so far
        // and", and done=false because no done event came.
        QTest::newRow("silence: one quiet period") << Frames{} << "so far"
                                                   << "ws finalize: giving up (stalled, len=10, done=false)" << true;
    }

    void finishEndings()
    {
        QFETCH(Frames, reply);
        QFETCH(QString, text);
        QFETCH(QString, givingUp);
        QFETCH(bool, dropped);

        webSocketServer().setGreeting({created(), partial("so far", 0.0, true), partial("and", 2.0, false)});
        answerAudioDone(reply);
        // Only the giving-up row gets a 0.3 s quiet period. The others get 30 s, so their quick
        // end proves the done event or the close ended the wait.
        auto live = client(config(5.0, givingUp.isEmpty() ? 30.0 : 0.3, 60.0));
        QStringList updates;
        live->setOnTextUpdate([&updates](const QString &running) { updates.append(running); });
        QVERIFY(live->start());
        // Update 0 is "so far" and update 1 is "so far and". Waiting for the second ensures both
        // greeting events were applied before finishing.
        QTRY_COMPARE(updates.value(1), QStringLiteral("so far and"));
        QCOMPARE(finishWithin(*live), text);

        const QStringList lines = logLines();
        const bool gaveUp = std::any_of(lines.cbegin(), lines.cend(),
                                        [](const QString &line) { return line.contains(QLatin1String("giving up")); });
        // A "giving up" line must appear exactly when the row expects one, and then with the exact
        // wording.
        QCOMPARE(gaveUp, !givingUp.isEmpty());
        if (gaveUp)
            QVERIFY2(lines.contains(givingUp), qPrintable(lines.join('\n')));
        QCOMPARE(live->dropped(), dropped);
        live->close();
    }

    // A stream that breaks off, mid-take or after audio.done: the whole recording goes to the
    // batch upload.
    void streamDrop_data() { addStreamDropRows(); }
    void streamDrop()
    {
        QFETCH(test::StreamDropCase, drop);
        // The finalized sentence in the greeting is also the text the drop check expects.
        webSocketServer().setGreeting({created(), partial("Morning light falls on the harbor.", 0.0, true)});
        checkStreamDrop([this](double quietPeriod) { return client(config(5.0, quietPeriod, 60.0)); },
                        QStringLiteral("Morning light falls on the harbor."), drop);
    }

    void closeDuringStart()
    {
        // The server closes right after the greeting, while start() is still running.
        webSocketServer().setGreeting({created(), partial("Morning light.", 0.0, true), WebSocketFrame::close(1000)});
        checkCloseDuringStart([this](double quietPeriod) { return client(config(5.0, quietPeriod, 60.0)); },
                              QStringLiteral("Morning light."));
    }

    // Text that keeps growing cannot hold finish() beyond the hard limit, even with a quiet
    // period far longer than it.
    void hardLimitEndsTheFinishWait()
    {
        webSocketServer().setGreeting({created()});
        // Quiet period 30 s against a hard limit of 0.3 s, so only the hard limit can end the
        // wait.
        auto live = client(config(5.0, 30.0, 0.3));
        QVERIFY(live->start());
        // interim builds each new text at offset 0, so it replaces the last one and the text keeps
        // changing.
        const GrowingFinish finished = finishWhileTextGrows(*live, interim);
        QVERIFY(finished.stillGrowing);
        QVERIFY(finished.text.startsWith(QLatin1String("w")));
        live->close();
    }

    void closeFromTwoThreads()
    {
        webSocketServer().setGreeting({created(), partial("so far", 0.0, true)});
        auto live = client(config());
        startShowing(*live, QStringLiteral("so far"));
        // The second action resets the owning pointer, so destroying the client is one of the
        // competing paths.
        checkCloseFromTwoThreads(*live, [&live] { live.reset(); }, QStringLiteral("ws closed"), QStringLiteral("so far"));
    }

    void closeWakesAWaitingFinish()
    {
        webSocketServer().setGreeting({created(), partial("so far", 0.0, true)});
        // Long time-outs leave close() as the only thing that can end the waiting finish.
        auto live = client(config(5.0, 30.0, 60.0));
        startShowing(*live, QStringLiteral("so far"));
        checkCloseWakesFinish(*live, QStringLiteral("so far"));
    }

    // After close() finish() sends nothing and answers at once: the done text, or else only the
    // finalized segments. A second close only logs.
    void finishAfterClose_data()
    {
        QTest::addColumn<Frames>("events");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");

        // The screen showed "kept pending", but after close only the finalized "kept" is returned.
        QTest::newRow("pending interim left out") << Frames{partial("kept", 0.0, true), partial("pending", 1.0, false)}
                                                  << "kept pending" << "kept";
        // "a b" starts with every finalized word, so the done text is taken as the whole take.
        QTest::newRow("done text") << Frames{partial("a", 0.0, true), done("a b")} << "a b" << "a b";
    }

    void finishAfterClose()
    {
        QFETCH(Frames, events);
        QFETCH(QString, shown);
        QFETCH(QString, text);

        webSocketServer().setGreeting(Frames{created()} + events);
        auto live = client(config());
        QStringList updates;
        live->setOnTextUpdate([&updates](const QString &running) { updates.append(running); });
        QVERIFY(live->start());
        // Waits for the last update to equal shown, so every greeting event is applied before
        // close.
        QTRY_COMPARE(updates.value(updates.size() - 1), shown);

        live->close();
        // The second close only logs another "ws closed", which the count of 2 below checks.
        live->close();
        QCOMPARE(finishWithin(*live), text);
        QCOMPARE(logLines().count(QStringLiteral("ws closed")), 2);
        QVERIFY(!logLines().contains(QStringLiteral("ws finalize sent (audio.done)")));
        QVERIFY(webSocketServer().waitForFrames(1));
        // No audio.done was sent: the only frame the server sees is the close with code 1000.
        QCOMPARE(webSocketServer().receivedFrames(), Frames{WebSocketFrame::close(1000)});
    }
};

QTEST_GUILESS_MAIN(GrokRealtimeClientTest)
#include "GrokRealtimeClientTest.moc"
