// The executable's entry: the program entry with the engine client.
#include "engine/app/entry/ProgramEntry.h"

int main(int argc, char** argv) {
  qv::EntryServices services;
  services.createClient = &qv::CreateEngineClient;
  return qv::AppMain(argc, argv, services);
}
