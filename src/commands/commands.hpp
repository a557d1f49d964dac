#pragma once
// Handlers of the drawing, attribute, workstation and input commands. Each
// reads its line from line_buffer and issues a few binding operations.

namespace vel {

struct Interpreter;

// Drawing.
void lin_command(Interpreter&);
void tex_command(Interpreter&);
void fil_command(Interpreter&);
void esc_command(Interpreter&);
void mar_command(Interpreter&);
void bar_command(Interpreter&);
void cir_command(Interpreter&);
void arc_command(Interpreter&);
void dca_command(Interpreter&);

// Attributes.
void cht_command(Interpreter&);
void cdi_command(Interpreter&);
void col_command(Interpreter&);
void lty_command(Interpreter&);
void lwi_command(Interpreter&);
void lco_command(Interpreter&);
void mty_command(Interpreter&);
void msc_command(Interpreter&);
void mco_command(Interpreter&);
void tfo_command(Interpreter&);
void tco_command(Interpreter&);
void fin_command(Interpreter&);
void fst_command(Interpreter&);
void fco_command(Interpreter&);
void wmo_command(Interpreter&);
void imo_command(Interpreter&);

// Workstation and input.
void ope_command(Interpreter&);
void clo_command(Interpreter&);
void cle_command(Interpreter&);
void upd_command(Interpreter&);
void inl_command(Interpreter&);
void ist_command(Interpreter&);

}  // namespace vel
