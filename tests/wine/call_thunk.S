/* CallThunk: calls an entry point with given stack arguments and register values, and records
   the stack pointer just before the call and just after it, EAX and EDX after it and, when
   asked, the real number left on top of the floating-point stack.

   void CallThunk(const void* entry, const unsigned* args, unsigned count, unsigned eax,
                  unsigned edx, struct ThunkRecord* out, unsigned popsReal);
   struct ThunkRecord { unsigned espBefore, espAfter, eax, edx; double st0; };  (cdecl) */
        .text
        .globl  _CallThunk
_CallThunk:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %esi          /* args */
        movl    16(%ebp), %ecx          /* count: pushed last to first */
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:      movl    28(%ebp), %edi          /* out */
        movl    %esp, 0(%edi)
        movl    8(%ebp), %ebx           /* entry */
        movl    20(%ebp), %eax
        movl    24(%ebp), %edx
        call    *%ebx
        movl    28(%ebp), %edi
        movl    %esp, 4(%edi)
        movl    %eax, 8(%edi)
        movl    %edx, 12(%edi)
        cmpl    $0, 32(%ebp)
        je      3f
        fstpl   16(%edi)
3:      leal    -12(%ebp), %esp         /* whatever the entry point left on the stack */
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
