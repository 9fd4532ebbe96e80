#pragma once
// The converter's own links: its feeds on the download host, its store and help pages and its
// crash endpoints. Hosts come from the services configuration; an unconfigured host gives
// empty links and leaves the services that read them idle.
#include "apputils/ApplicationLinks.h"

namespace Tralume {

class ApplicationLinks : public Pelorin::ApplicationLinks {
public:
    QString appcastUrl() override;
    QString storeUrl() override;
    QString helpCenterUrl() override;
    QString messagesUrl() override;
    QString crashUploadUrl() override;
    QString crashSettingsUrl() override;
    QString videoTutorialUrl() override;
    QString advertisementUrl() override;
    QString custom1() override { return QString(); }
    QString custom2() override { return QString(); }
};

}  // namespace Tralume
