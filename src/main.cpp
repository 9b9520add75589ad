#include <cstdio>

int main() {
    std::puts(
        "VireltanWeb: the web server is not built yet; the database layer is ready. Run `make test` to check it.");
    return 0;
}
