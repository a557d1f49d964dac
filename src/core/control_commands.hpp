#pragma once
// The control commands: display mode, quit, command files, recording, help,
// pause and verbose mode.

namespace vel {

struct Interpreter;

void ter_command(Interpreter&);
void gra_command(Interpreter&);
void qui_command(Interpreter&);
void loa_command(Interpreter&);
void sav_command(Interpreter&);
void app_command(Interpreter&);
void nos_command(Interpreter&);
void hel_command(Interpreter&);
void sle_command(Interpreter&);
void ver_command(Interpreter&);

}  // namespace vel
