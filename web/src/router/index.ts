// Client-side router: routes live in the address's fragment under /static/.
import { createRouter, createWebHashHistory } from 'vue-router';
import { routes } from './routes';
import { usePermissonStore } from '@/store';

const router = createRouter({
  history: createWebHashHistory('/static/'),
  routes,
});

router.beforeEach(() => {
  // Reloading the built-in menu needs no answer, so navigation goes on at once.
  void usePermissonStore().getMenuRole();
  return true;
});

export default router;
