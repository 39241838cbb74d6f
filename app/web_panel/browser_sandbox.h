#pragma once

// Whether the embedded browser runs inside its sandbox: off when the program
// (as root) or the user switched it off through the browser's environment.
bool browserSandboxOn();
