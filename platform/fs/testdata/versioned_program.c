/* A Windows program that does nothing: it exists to carry the version resource of versioned_program.rc, built by
   a real Windows tool chain, so the version reader is checked against an image that it and its tests did not make. */
int main(void) { return 0; }
