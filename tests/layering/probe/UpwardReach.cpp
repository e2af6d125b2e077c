// A program of the lowest layer that uses the central state above it. Linked with the library of
// its own layer it must not build: the link graph keeps the layers.
#include "App/AppState.h"

int main(int argc, char **)
{
    murvane::AppState *state = nullptr;
    // Never runs; the call alone needs the state's code at link time.
    if (argc > 99)
        return int(state->allVocabulary().size());
    return 0;
}
