/* A compiler-made program for the loader's tests (see make_programs.sh). */
int counter = 5;

static int twice(int v)
{
    return v * 2;
}

__attribute__((noinline)) int helper(int v)
{
    return twice(v) + counter;
}

int entry(int v)
{
    return helper(v) + helper(v + 1);
}
