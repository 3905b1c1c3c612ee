// The process layer in use: the backend's own, or the one a test installed in its place.
#include "platform/Platform.h"

namespace zanvo::platform {

namespace {
IProcessApi* installedApi = nullptr;
}

IProcessApi& ProcessApi() {
    return installedApi ? *installedApi : SystemProcessApi();
}

void SetProcessApi(IProcessApi* api) {
    installedApi = api;
}

} // namespace zanvo::platform
