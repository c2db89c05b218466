/*
 * Wraps an unnamed, process-private POSIX semaphore; m_Created turns the calls into no-ops when
 * sem_init has failed.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>

void Semaphore::Create() {
  if (m_Created) Destroy();
  m_Created = sem_init(&m_Handle, 0, 0) == 0;
}

void Semaphore::Destroy() {
  if (!m_Created) return;
  sem_destroy(&m_Handle);
  m_Created = false;
}

void Semaphore::WaitForSignal() {
  if (!m_Created) return;
  while (sem_wait(&m_Handle) != 0 && errno == EINTR) {
  }
}

void Semaphore::Signal() {
  if (m_Created) sem_post(&m_Handle);
}

void Semaphore::Drain() {
  if (!m_Created) return;
  for (;;) {
    if (sem_trywait(&m_Handle) == 0) continue;
    // EAGAIN means the count has reached 0; an interrupted attempt is repeated.
    if (errno != EINTR) return;
  }
}
