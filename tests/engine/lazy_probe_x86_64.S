/* probe_registers records every register a call may pass an argument in, as it arrives,
   the first argument on the stack and where the stack pointer stands against a 16-byte
   boundary (8 after a call made with the stack aligned), in probe_seen; it returns the
   number of calls it has had, so that a test sees it ran once per call. */

	.text
	.globl	probe_registers
	.type	probe_registers, @function
probe_registers:
	.cfi_startproc
	leaq	.Lseen(%rip), %r11
	movq	%rdi, 0(%r11)
	movq	%rsi, 8(%r11)
	movq	%rdx, 16(%r11)
	movq	%rcx, 24(%r11)
	movq	%r8, 32(%r11)
	movq	%r9, 40(%r11)
	movq	%rax, 48(%r11)
	movsd	%xmm0, 56(%r11)
	movsd	%xmm1, 64(%r11)
	movsd	%xmm2, 72(%r11)
	movsd	%xmm3, 80(%r11)
	movsd	%xmm4, 88(%r11)
	movsd	%xmm5, 96(%r11)
	movsd	%xmm6, 104(%r11)
	movsd	%xmm7, 112(%r11)
	movq	8(%rsp), %r10
	movq	%r10, 120(%r11)
	movq	%rsp, %r10
	andq	$15, %r10
	movq	%r10, 128(%r11)
	incq	136(%r11)
	movq	136(%r11), %rax
	ret
	.cfi_endproc
	.size	probe_registers, .-probe_registers

	.bss
	.p2align 4
	.globl	probe_seen
	.type	probe_seen, @object
	.size	probe_seen, 144
probe_seen:
.Lseen:
	.zero	144

	.section .note.GNU-stack,"",@progbits
