// `fleet serve SCENARIO ...`: flies a scenario live and serves its page (docs/runner.md).
#ifndef FLEET_SERVE_SERVE_MAIN_H
#define FLEET_SERVE_SERVE_MAIN_H

namespace fleet::serve {

// argv[0] is "serve". Returns the process's exit code.
int serve_main(int argc, char** argv);

}  // namespace fleet::serve

#endif  // FLEET_SERVE_SERVE_MAIN_H
