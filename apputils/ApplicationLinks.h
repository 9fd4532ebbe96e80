#pragma once
// The product family's layer of the links table: the addresses every family application shares
// (support mail, web site, feedback site, social pages), read from the services configuration;
// the product's own addresses are left to the product's layer. An address that is not
// configured gives an empty link.
#include "feedback/Links.h"

#include <QString>

namespace Pelorin {

class ApplicationLinks : public Feedback::Links {
public:
    QString supportMailUrl() override;
    QString siteUrl() override;
    QString plainSiteUrl() override;
    QString thanksForInstallingUrl() override;
    QString feedbackUrl() override;
    QString facebookUrl() override;
    QString twitterUrl() override;
    QString youtubeUrl() override;
    QString redditUrl() override;
    QString siteRootUrl() override;
    QString siteRootUrl2() override;
    QString familyWebName() override;
    ~ApplicationLinks() override = default;

    // Only family applications have these.
    virtual QString videoTutorialUrl() = 0;
    virtual QString advertisementUrl() = 0;
    virtual QString custom1() = 0;
    virtual QString custom2() = 0;

    // The global links object when it is a family one; null otherwise.
    static ApplicationLinks* instance();
    QString instagram();
};

}  // namespace Pelorin
