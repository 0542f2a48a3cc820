#pragma once
// Resource numbers shared by the resource script and the code that loads the resources.
#define IDI_LUMORA 1
