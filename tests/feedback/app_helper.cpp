// Prints the client id and the group id as a fresh start of the test installation reads them.
#include "ABTesting.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TralumeTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackTest"));
    Feedback::abTestingGroupId(-1);
    std::printf("%s %d\n", qPrintable(Feedback::analyticsClientId()), Feedback::ABTesting::instance()->groupId());
    return 0;
}
