#include "pagehost.h"

namespace Ui {

PageWidget *makeInterfacesPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeIpPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeIcmpPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeTcpPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeUdpPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeSnmpPage(PageHost &)
{
    return nullptr;
}

PageWidget *makeDebugPage(PageHost &)
{
    return nullptr;
}

} // namespace Ui
