#pragma once
// The table of the product's links (feeds, web pages, support mail, crash endpoints): an
// interface that the product fills with its own addresses, reached through one instance.
#include <QString>

#include <memory>

namespace Feedback {

class Links {
public:
    virtual QString appcastUrl() = 0;
    virtual QString supportMailUrl() = 0;
    virtual QString siteUrl() = 0;
    virtual QString plainSiteUrl() = 0;
    virtual QString storeUrl() = 0;
    virtual QString helpCenterUrl() = 0;
    virtual QString thanksForInstallingUrl() = 0;
    virtual QString feedbackUrl() = 0;
    virtual QString facebookUrl() = 0;
    virtual QString messagesUrl() = 0;
    virtual QString twitterUrl() = 0;
    virtual QString youtubeUrl() = 0;
    virtual QString redditUrl() = 0;
    virtual QString siteRootUrl() = 0;
    virtual QString siteRootUrl2() = 0;
    virtual QString familyWebName() = 0;
    // Carries the crash service's access key: never log it.
    virtual QString crashUploadUrl() = 0;
    virtual QString crashSettingsUrl() = 0;
    virtual ~Links() = default;

    // Null before setInstance.
    static Links* instance();
    // Takes ownership and deletes the previous instance; handing over the current instance
    // again changes nothing.
    static void setInstance(std::unique_ptr<Links> links);
};

}  // namespace Feedback
