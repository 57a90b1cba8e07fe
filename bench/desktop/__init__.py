"""The desktop program measured in its real window: bench/measure-desktop (start-up, memory, the
follow, scrolling) and bench/measure-clicks (clicks on a large trace), each figure against its
floor measured in the same run, on a private virtual display with a private session bus."""
