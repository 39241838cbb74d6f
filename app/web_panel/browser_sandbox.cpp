/*
 * Reports the browser sandbox off when either of two Qt WebEngine environment variables disables
 * it.
 */
#include "app/web_panel/browser_sandbox.h"

#include <QByteArray>
#include <QtGlobal>

bool browserSandboxOn() {
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        return false;
    }
    return !qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}
