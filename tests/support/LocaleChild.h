#pragma once
// Tests of the regional settings run themselves again in a child process of the test program:
// a program reads its locale once, from the environment it starts in.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

inline constexpr const char* kExpectedSymbolVariable = "CORVANE_EXPECTED_DECIMAL_SYMBOL";

// In the child: the decimal symbol it was started to expect, once the C library is seen to take
// the same symbol from the locale (it does not when the locale is not installed here). Null in
// the test's own run.
inline const char* DecimalSymbolOfTheChild()
{
    const char* expected = std::getenv(kExpectedSymbolVariable);
    if (expected) {
        const char* locale = std::getenv("LC_ALL");
        EXPECT_STREQ(std::localeconv()->decimal_point, expected)
            << "the C library does not know the locale " << (locale ? locale : "") << " (bash scripts/deps.sh installs it)";
    }
    return expected;
}

// Runs the current test again in a child process under `locale`, expecting `symbol`, and checks
// that it passed there.
inline void RunThisTestUnderLocale(const char* locale, const char* symbol)
{
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    environment.insert(kExpectedSymbolVariable, symbol);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test.test_suite_name(), test.name())});
    ASSERT_TRUE(child.waitForFinished(60000)) << locale;
    const std::string output = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << locale << "\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << locale << "\n" << output;
}

}  // namespace testsupport
