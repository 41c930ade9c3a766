#pragma once

// Creates every missing folder along a path. Returns 1 when the whole path exists afterwards,
// 0 when a folder could not be created for a reason other than "already exists".
int ForceFolder(const char* path);
