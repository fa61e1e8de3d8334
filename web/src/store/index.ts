import { createPinia } from 'pinia';

const pinia = createPinia();

export { usePermissonStore } from './modules/permisson';
export default pinia;
