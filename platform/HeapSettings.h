#pragma once
// How the process's heap returns memory to the system.

// Keeps freed memory in the heap for the next frame. The graphics driver allocates and frees
// about a thousand blocks a frame; with the C library's defaults the heap can shrink at the end
// of a frame and grow again in the next, a system call and freshly zeroed pages each time.
// Call once at start-up, before anything allocates much. Does nothing on other C libraries.
void KeepFreedMemoryForReuse();

