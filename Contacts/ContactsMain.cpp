// Contacts, the suite's contacts launcher: favourites, contact list and history behind a tab bar.
#include <windows.h>

#include "ContactsWnd.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
{
    return ContactsMain(instance, commandLine);
}
