/*
 * Imports the QML plugin for static linking and leaves the rest to qMain, whose result is the exit
 * code.
 */
#include "shell/startup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

int main(int argc, char** argv)
{
    return ovrant::shell::qMain(argc, argv);
}
