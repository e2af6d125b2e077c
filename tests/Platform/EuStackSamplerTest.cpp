#include "Platform/Linux/EuStackSampler.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace murvane;

namespace {

// True once this process has no child left, running or unreaped; a zombie stays visible here
// because WNOWAIT leaves it in place.
bool hasNoChildren()
{
    siginfo_t info {};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

} // namespace

class EuStackSamplerTest : public QObject {
    Q_OBJECT

private slots:
    void writesToTheGivenDescriptorAndReapsTheChild()
    {
        // /bin/echo stands in for the sampler: its output shows the arguments and where stdout went.
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/sample.txt");
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);

        EuStackSampler sampler(QStringLiteral("/bin/echo"));
        QCOMPARE(sampler.launch(4242, 4, fd), std::nullopt);
        ::close(fd);

        QTRY_VERIFY_WITH_TIMEOUT(hasNoChildren(), 10000);
        QFile output(path);
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(output.readAll(), QByteArray("-p 4242\n"));
    }

    void missingToolReportsTheError()
    {
        EuStackSampler sampler(QStringLiteral("/nonexistent/eu-stack"));
        QCOMPARE(sampler.toolName(), QStringLiteral("/nonexistent/eu-stack"));
        QCOMPARE(sampler.launch(::getpid(), 4, STDERR_FILENO), QStringLiteral("No such file or directory"));
        QVERIFY(hasNoChildren());
    }

    // The real eu-stack on this very process: the grant is in place before it attaches, so the
    // sample holds our stacks (where Yama lets only ancestors trace, it would be refused otherwise).
    void samplesThisProcessWithTheRealTool()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/usr/bin/eu-stack")), "elfutils is not installed");
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/sample.txt");
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(EuStackSampler().launch(::getpid(), 1, fd), std::nullopt);
        ::close(fd);
        QTRY_VERIFY_WITH_TIMEOUT(hasNoChildren(), 30000);
        QFile output(path);
        QVERIFY(output.open(QIODevice::ReadOnly));
        const QByteArray sample = output.readAll();
        QVERIFY2(sample.contains("PID " + QByteArray::number(::getpid())) && sample.contains("#0 "), sample.constData());
        QVERIFY2(sample.contains("samplesThisProcessWithTheRealTool"), sample.constData());
    }

    void defaultToolIsEuStack()
    {
        QCOMPARE(EuStackSampler().toolName(), QStringLiteral("/usr/bin/eu-stack"));
    }
};

QTEST_GUILESS_MAIN(EuStackSamplerTest)
#include "EuStackSamplerTest.moc"
