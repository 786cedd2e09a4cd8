/* The floor for one recorded run: the same file opens, reads and writes that a run must make,
 * and nothing else (no console, no name lookup, no checks). It reads KELDRIX.CFG, Door.Sys and
 * the skip list, rotates Keldrix.dat and writes the scene at the path of configuration line 2,
 * taken as a plain relative path. Text is read in 64 KiB blocks; a dropped or compared line is
 * never held in memory.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Size of the read block in Text and of the scene's output block. In Put it is also the length
   from which a piece bypasses that block. */
#define BLOCK 65536
/* One caller record: 20 bytes of name, 20 of location and 6 of speed, with no separators or
   terminators. */
#define RECORD 46

/* The unread bytes are block[pos] up to, not including, block[end]. Once `done` is set, Refill
   reads no more from the descriptor. */
struct Text {
  int fd;
  char block[BLOCK];
  size_t pos, end;
  int done;
};

/* A growing byte string without a terminating NUL. It must start zeroed, and `bytes` may still be
   NULL while `size` is 0. */
struct Line {
  char* bytes;
  size_t size, room;
};

static void Die(const char* what) {
  perror(what);
  exit(1);
}

/* Replaces the whole block, so callers must have used up or copied the old bytes first. A byte 26
   ends the text: it and what follows are cut off, and if it comes first in the block the result is
   0, as at the physical end. */
static int Refill(struct Text* t) {
  t->pos = t->end = 0;
  if (t->done) return 0;
  ssize_t got = read(t->fd, t->block, BLOCK);
  if (got < 0) Die("read");
  if (got == 0) t->done = 1;
  char* mark = memchr(t->block, 26, (size_t)got);
  if (mark != NULL) {
    got = mark - t->block;
    t->done = 1;
  }
  t->end = (size_t)got;
  return got > 0;
}

/* May refill the block but consumes nothing, so a ReadLine after it still gets the whole line. */
static int AtEnd(struct Text* t) { return t->pos == t->end && !Refill(t); }

static void Keep(struct Line* line, const char* bytes, size_t size) {
  if (line == NULL) return;
  if (line->size + size > line->room) {
    /* Doubling the needed size keeps reallocations few for a line that spans many blocks: 10 bytes
       held plus 5 new ones give room for 30. */
    line->room = (line->size + size) * 2;
    line->bytes = realloc(line->bytes, line->room);
    if (line->bytes == NULL) Die("realloc");
  }
  memcpy(line->bytes + line->size, bytes, size);
  line->size += size;
}

/* Reads one line into `line` (NULL: drops it), or compares it with `want` (when not NULL). */
static int ReadLine(struct Text* t, struct Line* line, const char* want, size_t want_size) {
  size_t matched = 0;
  int same = 1;
  if (AtEnd(t)) {
    fprintf(stderr, "input past end\n");
    exit(1);
  }
  if (line != NULL) line->size = 0;
  for (;;) {
    /* The end of the text also ends a last line that has no CR. */
    if (t->pos == t->end && !Refill(t)) break;
    char* start = t->block + t->pos;
    char* cr = memchr(start, '\r', t->end - t->pos);
    size_t run = cr != NULL ? (size_t)(cr - start) : t->end - t->pos;
    Keep(line, start, run);
    if (want != NULL && same) {
      /* While `same` holds, `matched` is at most `want_size`, so the subtraction cannot wrap.
         Against "10", the line "100" fails here because 3 > 2; the line "1" passes here but fails
         the length test at the return. */
      if (run > want_size - matched || memcmp(want + matched, start, run) != 0) same = 0;
      matched += run;
    }
    t->pos += run;
    if (cr != NULL) {
      ++t->pos;
      /* The CR may be the last byte of the block; its LF is then the first byte of the next one
         and would otherwise start the following line. */
      if (t->pos == t->end) Refill(t);
      if (t->pos < t->end && t->block[t->pos] == '\n') ++t->pos;
      break;
    }
  }
  return same && matched == want_size;
}

static int OpenText(struct Text* t, const char* path) {
  t->fd = open(path, O_RDONLY);
  if (t->fd < 0) Die(path);
  t->pos = t->end = 0;
  t->done = 0;
  return t->fd;
}

/* Cuts the text at `width` or pads it with spaces, so "Ann" at width 6 becomes "Ann" and three
   spaces. */
static void Field(char* out, const struct Line* text, size_t width) {
  size_t n = text->size < width ? text->size : width;
  memcpy(out, text->bytes, n);
  memset(out + n, ' ', width - n);
}

/* The scene: output held in a block, long pieces written as they stand. */
static int scene_fd;
static char scene_block[BLOCK];
static size_t scene_used;

static void Flush(void) {
  if (scene_used > 0 && write(scene_fd, scene_block, scene_used) != (ssize_t)scene_used) {
    Die("write");
  }
  scene_used = 0;
}

/* Held bytes go out before a piece that does not fit, which keeps the output in order: with 60000
   held, 6000 more exceed 65536, so the block is flushed and the new piece starts at 0. */
static void Put(const char* bytes, size_t size) {
  if (scene_used + size > BLOCK) Flush();
  if (size >= BLOCK) {
    if (write(scene_fd, bytes, size) != (ssize_t)size) Die("write");
    return;
  }
  memcpy(scene_block + scene_used, bytes, size);
  scene_used += size;
}

static void PutS(const char* text) { Put(text, strlen(text)); }

static void PutField(const char* field, size_t width) {
  /* Room for a 20-byte field in which each byte needs a backslash; a wider field would need a
     larger buffer. */
  char out[2 * 20];
  size_t n = width, k = 0;
  while (n > 0 && field[n - 1] == ' ') --n;
  for (size_t i = 0; i < n; ++i) {
    char c = field[i];
    /* A CR or LF inside a field would break the scene line. This comes after the trim, so one at
       the end of the field stays as a space. */
    if (c == '\r' || c == '\n') c = ' ';
    if (c == '\\' || c == '|' || c == '!') out[k++] = '\\';
    out[k++] = c;
  }
  Put(out, k);
}

int main(void) {
  static struct Text t;
  struct Line bbs = {0}, path = {0}, bps = {0}, name = {0}, from = {0}, level = {0};

  OpenText(&t, "KELDRIX.CFG");
  ReadLine(&t, &bbs, NULL, 0);
  ReadLine(&t, &path, NULL, 0);
  close(t.fd);

  OpenText(&t, "Door.Sys");
  for (int k = 1; k <= 15; ++k) {
    /* Lines not kept are read with NULL, which still moves past them. */
    struct Line* keep = k == 2 ? &bps : k == 10 ? &name : k == 11 ? &from : k == 15 ? &level : NULL;
    ReadLine(&t, keep, NULL, 0);
  }
  close(t.fd);

  OpenText(&t, "KELDRIX.CFG");
  ReadLine(&t, NULL, NULL, 0);
  ReadLine(&t, NULL, NULL, 0);
  while (!AtEnd(&t)) {
    /* A match ends the run before the history or the scene is touched. An empty level matches an
       empty line. */
    if (ReadLine(&t, NULL, level.size > 0 ? level.bytes : "", level.size)) {
      close(t.fd);
      return 0;
    }
  }
  close(t.fd);

  char caller[RECORD];
  Field(caller, &name, 20);
  Field(caller + 20, &from, 20);
  Field(caller + 40, &bps, 6);
  int fd = open("Keldrix.dat", O_RDWR | O_CREAT, 0666);
  if (fd < 0) Die("Keldrix.dat");
  struct stat status;
  if (fstat(fd, &status) != 0) Die("fstat");
  if (status.st_size < 10 * RECORD) {
    /* n = length / 46 + 1, rounded half to even */
    size_t q = (size_t)status.st_size / RECORD, r = (size_t)status.st_size % RECORD;
    /* At 92 bytes, q = 2 and r = 0 give record 3. Exact halves go to the even number: 69 bytes
       (2.5) give 2, and 115 bytes (3.5) give 4. */
    size_t m = r * 2 < RECORD ? q + 1 : r * 2 > RECORD ? q + 2 : ((q + 1) % 2 ? q + 2 : q + 1);
    if (pwrite(fd, caller, RECORD, (off_t)((m - 1) * RECORD)) != RECORD) Die("write");
  }
  close(fd);
  char slots[11][RECORD];
  for (int k = 10; k >= 1; --k) {
    fd = open("Keldrix.dat", O_RDWR);
    if (fd < 0) Die("Keldrix.dat");
    /* Bytes past the end of a short file stay 0. */
    memset(slots[k], 0, RECORD);
    if (pread(fd, slots[k], RECORD, (off_t)((k - 1) * RECORD)) < 0) Die("read");
    close(fd);
  }
  memcpy(slots[0], caller, RECORD);
  fd = open("Keldrix.dat", O_RDWR);
  if (fd < 0) Die("Keldrix.dat");
  for (int k = 1; k <= 10; ++k) {
    /* Each record moves down one place: record 1 takes the old record 2, record 10 takes the
       caller, and the old record 1 drops out. */
    if (pwrite(fd, slots[k < 10 ? k + 1 : 0], RECORD, (off_t)((k - 1) * RECORD)) != RECORD) {
      Die("write");
    }
  }
  close(fd);

  /* Appends the NUL that open needs, taken from the empty literal's terminator. */
  Keep(&path, "", 1);
  scene_fd = open(path.bytes, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (scene_fd < 0) Die(path.bytes);
  /* Newest first: the caller, then old records 10 down to 2. Slot 1 is left out because the
     rotation has just dropped it. */
  static const int order[10] = {0, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  /* Vertical positions in RIPscrip's base 36, ten apart: 2S is 2 * 36 + 28 = 100 and 5A is 190.
     The three columns share them, so a row's name, location and speed line up. */
  static const char* rows[10] = {"2S", "32", "3C", "3M", "3W", "46", "4G", "4Q", "50", "5A"};
  PutS("!|w0000271610|v0000HR9P|*|1K|w0011271610\r\n");
  PutS("!|1B0000020PW6030F080F080100020407000000|=00000001|W00\r\n");
  PutS("!|Y00000100|1U0U1OH85P1U00<><>|c0C|R141YGY2I|S0B04|F82280C|Y01000100|c0E\r\n");
  PutS("!|@321YThe Last Ten Callers To ");
  Put(bbs.bytes, bbs.size);
  PutS("|Y00000100|c0F\r\n");
  for (int i = 0; i < 10; ++i) {
    /* Four entries to a line. The last two, i = 8 and 9, leave their line open for the labels
       written next. */
    PutS(i % 4 == 0 ? "!|@1E" : "|@1E");
    PutS(rows[i]);
    PutField(slots[order[i]], 20);
    if (i % 4 == 3) PutS("\r\n");
  }
  PutS("|c0A|@5U2SCalling From|@5U32Calling From\r\n");
  PutS("!|@5U3CCalling From|@5U3MCalling From|@5U3WCalling From|@5U46Calling From\r\n");
  PutS("!|@5U4GCalling From|@5U4QCalling From|@5U50Calling From|@5U5ACalling From|c0C\r\n");
  for (int i = 0; i < 10; ++i) {
    PutS(i % 4 == 0 ? "!|@8W" : "|@8W");
    PutS(rows[i]);
    PutField(slots[order[i]] + 20, 20);
    if (i % 4 == 3) PutS("\r\n");
  }
  PutS("|c0F|@CI2SAt|@CI32At|@CI3CAt|@CI3MAt\r\n");
  PutS("!|@CI3WAt|@CI46At|@CI4GAt|@CI4QAt|@CI50At|@CI5AAt|c0E");
  for (int i = 0; i < 10; ++i) {
    /* Entries 0 and 1 continue the line left open above, so the breaks fall after 1 and 8 here,
       and entry 9 shares its line with the labels that follow. */
    PutS(i == 2 || i == 9 ? "!|@DC" : "|@DC");
    PutS(rows[i]);
    PutField(slots[order[i]] + 40, 6);
    if (i == 1 || i == 8) PutS("\r\n");
  }
  PutS("|c0B|@FA2SBps|@FA32Bps|@FA3CBps|@FA3MBps|@FA3WBps|@FA46Bps\r\n");
  PutS("!|@FA4GBps|@FA4QBps|@FA50Bps|@FA5ABps|1B0000020QOU0300080F080700020C07000000\r\n");
  PutS("!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#\r\n");
  /* Whatever is still held in the block reaches the file only here, so this must come before the
     close. */
  Flush();
  close(scene_fd);
  return 0;
}
